#!/usr/bin/python3
"""The real program through a real screen-reader client.

Starts its own X display (Xvfb), session bus and accessibility bus with its
registry, runs the built player on them with Qt's accessibility always on,
and uses it through AT-SPI (pyatspi, the interface Orca uses) and through
real key presses (xdotool, to whatever has the focus):

  * every control's name, role, actions and states, as a table;
  * Tab order and Space/Enter on a focused picture button;
  * a selection made through the list's table interface;
  * Enter that closes a message box or the about box is no Enter of the list;
  * the play button pressed through its action starts the sound (SDL's disk
    driver writes what the device would play);
  * a mode switch pressed through its action changes its checked state;
  * the search and the folder import used with the keyboard alone.

Usage: e2e_screen_reader.py PROGRAM PIXFOLDER
Exit code 77 (skipped) when a tool it needs is not installed.
"""

import glob
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
failures = []


def check(ok, what):
    print(("ok      " if ok else "FAILED  ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def wait_for(cond, timeout=10.0, step=0.05):
    end = time.monotonic() + timeout
    while True:
        value = cond()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


def tone_wav(path, seconds=4.0, rate=22050):
    frames = int(seconds * rate)
    data = b"".join(struct.pack("<h", int(9000 * math.sin(2 * math.pi * 440 * i / rate))) for i in range(frames))
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


class Desktop:
    """Xvfb, a session bus and the accessibility bus, all private."""

    def start_xvfb(self):
        # A display number of the server's own choosing is the lowest free
        # one, often one that another test's server is just giving up, whose
        # exit can take the new server's socket with it: the number is drawn
        # from a wide range, another drawn when it is taken (the server then
        # ends at once), and the server prints it once it is ready.
        for _ in range(20):
            number = str(random.randrange(100, 30100))
            r, w = os.pipe()
            xvfb = subprocess.Popen(
                ["Xvfb", ":" + number, "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                 "-noreset"],
                pass_fds=[w], stderr=subprocess.DEVNULL)
            os.close(w)
            said = b""
            while not said.endswith(b"\n"):
                chunk = os.read(r, 16)
                if not chunk:
                    break
                said += chunk
            os.close(r)
            if said.strip() == number.encode():
                self.procs.append(xvfb)
                return number
            xvfb.kill()
            xvfb.wait()
        raise RuntimeError("Xvfb did not start")

    def __init__(self, tmp):
        self.procs = []
        runtime = os.path.join(tmp, "runtime")
        os.mkdir(runtime, 0o700)
        os.environ["XDG_RUNTIME_DIR"] = runtime
        os.environ.pop("WAYLAND_DISPLAY", None)
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        os.environ["DISPLAY"] = ":" + self.start_xvfb()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.procs.append(bus)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        # A window manager gives the focus back to the main window when a box
        # closes, as on a desktop: the key's release then reaches the player.
        self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))
        wait_for(lambda: subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                                        text=True).stdout.find("window id") >= 0, 10)
        self.procs.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                           stderr=subprocess.DEVNULL))

    def xdotool(self, *args):
        r = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20)
        return r.stdout.strip() if r.returncode == 0 else ""

    def windows(self, title):
        out = self.xdotool("search", "--onlyvisible", "--name", "^" + title + "$")
        return [w for w in out.split("\n") if w]

    def key(self, *keys):
        for k in keys:
            self.xdotool("key", k)
            time.sleep(0.08)

    def white_fraction(self, x, y, width):
        """How much of a row of the screen is white (the focus ring)."""
        return self.colour_fraction(x, y, width, lambda r, g, b: r > 240 and g > 240 and b > 240)

    def colour_fraction(self, x, y, width, test):
        """How much of a row of the screen passes test(red, green, blue), 0-255."""
        r = subprocess.run(["import", "-window", "root", "-crop", "%dx1+%d+%d" % (width, x, y), "+repage",
                            "txt:-"], capture_output=True, text=True, timeout=20)
        lines = r.stdout.splitlines()
        if not lines:
            return 0.0
        # "# ImageMagick pixel enumeration: W,H,MAX,srgb": channels run to MAX.
        top = float(lines[0].split(":", 1)[1].split(",")[2])
        hits = total = 0
        for line in lines[1:]:
            rgb = line.split("(", 1)[1].split(")", 1)[0].split(",")
            red, green, blue = (float(v) * 255 / top for v in rgb[:3])
            total += 1
            hits += test(red, green, blue)
        return hits / total if total else 0.0

    def close(self):
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    program, pix = sys.argv[1], sys.argv[2]
    for tool in ("Xvfb", "xdotool", "xprop", "import", "dbus-daemon", "openbox"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return SKIP
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        print("skipped: at-spi2-core is not installed")
        return SKIP

    tmp = tempfile.mkdtemp(prefix="vv-atspi-")
    desk = Desktop(tmp)
    player = None
    try:
        try:
            import pyatspi  # reads the session bus set up above
        except ImportError:
            print("skipped: python3-pyatspi is not installed")
            return SKIP

        folder = os.path.join(tmp, "app")
        os.makedirs(os.path.join(folder, "DefaultList"))
        shutil.copytree(pix, os.path.join(folder, "Pix"))
        shutil.copy(program, os.path.join(folder, "vevuzuz"))
        for module in glob.glob(os.path.join(os.path.dirname(program), "vevuzuz-*.so")):  # its modules
            shutil.copy(module, folder)
        song = os.path.join(folder, "tono.wav")
        tone_wav(song)
        missing = os.path.join(folder, "no está.wav")
        with open(os.path.join(folder, "DefaultList", "Dlist.ply"), "wb") as f:
            f.write((song + "\r\n" + missing + "\r\n").encode())
        music = os.path.join(tmp, "musica")
        os.makedirs(os.path.join(music, "sub"))
        open(os.path.join(music, "tema.mp3"), "wb").close()
        with open(os.path.join(folder, "dir.vlo"), "wb") as f:  # the folder import starts there
            f.write((music + "\r\n").encode())
        capture = os.path.join(tmp, "sonido.raw")
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", VEVUZUZ_AUDIO="sdl",
                   SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=capture)
        player = subprocess.Popen([os.path.join(folder, "vevuzuz")], env=env)

        main_window = wait_for(lambda: desk.windows("Vinelo's VEvuzuz"), 15)
        if not check(bool(main_window), "the main window shows"):
            return 1
        desk.xdotool("windowfocus", "--sync", main_window[-1])

        def application():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name == "Vinelo's VEvuzuz":
                    return a
            return None

        app = wait_for(application, 15)
        if not check(app is not None, "the player is on the accessibility bus"):
            return 1

        def find(name, role=None, root=None):
            def walk(a):
                if a is None:
                    return None
                if a.name == name and (role is None or a.getRoleName() == role):
                    return a
                if a.getRoleName() == "list":  # the entries are no controls
                    return None
                for c in a:
                    hit = walk(c)
                    if hit is not None:
                        return hit
                return None
            return walk(root or app)

        def states(a):
            return {pyatspi.stateToString(s) for s in a.getState().getStates()}

        def actions(a):
            try:
                act = a.queryAction()
            except NotImplementedError:
                return []
            return [act.getName(i) for i in range(act.nActions)]

        def press(a):
            act = a.queryAction()
            return act.doAction([act.getName(i) for i in range(act.nActions)].index("Press"))

        def focused():
            """The focused control of the main window; the list counts as
            focused when its current entry is and no other control is."""
            found, list_item = [], []

            def walk(a):
                if a is None:
                    return
                if a.getRoleName() == "list":
                    if any("focused" in states(c) for c in a):
                        list_item.append(a)
                    return
                if "focused" in states(a):
                    found.append(a)
                for c in a:
                    walk(c)
            walk(find("Vinelo's VEvuzuz", "filler"))
            hits = found or list_item
            return hits[0].name if hits else None

        # ---- Every control: name, role, action, state ----
        # This Qt's bridge has no toggle-button role: a switch is a check box,
        # which a screen reader reads as checked or not checked.
        PRESS, TOGGLE = "push button", "check box"
        table = [
            # name, role, has Press, checked (None: not a switch)
            ("Salir", PRESS, True, None),
            ("Reproducir", PRESS, True, None),
            ("Pausa", PRESS, True, None),
            ("Agregar a la lista", PRESS, True, None),
            ("Detener", PRESS, True, None),
            ("Reproducción al azar", TOGGLE, True, False),
            ("Reproducción continua", TOGGLE, True, True),
            ("Repetición", TOGGLE, True, False),
            ("Remover archivo", PRESS, True, None),
            ("Borrar lista de reproducción", PRESS, True, None),
            ("Guardar lista", PRESS, True, None),
            ("Cargar lista", PRESS, True, None),
            ("Siguiente", PRESS, True, None),
            ("Lista de reproducción", "list", False, None),
            ("TONO", "label", False, None),
            ("Tiempo transcurrido", "text", False, None),
            ("Posición", "slider", False, None),
            ("Volumen", "slider", False, None),
            ("Balance", "slider", False, None),
        ]
        for name, role, has_press, checked in table:
            a = find(name)
            if not check(a is not None, "%s is in the tree" % name):
                continue
            st = states(a)
            check(a.getRoleName() == role, "%s: role %s (is %s)" % (name, role, a.getRoleName()))
            check(("Press" in actions(a)) == has_press, "%s: Press action %s" % (name, "offered" if has_press else "absent"))
            if role in (PRESS, TOGGLE, "list", "slider"):
                check("focusable" in st, "%s: focusable" % name)
            if checked is not None:
                check(("checked" in st) == checked, "%s: %s" % (name, "checked" if checked else "not checked"))

        title = find("TONO", "label")
        if title is not None:
            text = title.queryText()
            check(text.getText(0, -1) == "TONO", "the title label's text is the title shown")
        clock = find("Tiempo transcurrido", "text")
        if clock is not None:
            check(clock.queryText().getText(0, -1) == "00:00", "the time box reads 00:00")
            st = states(clock)
            check("editable" not in st and "read only" in st, "the time box is read-only text (%r)" % sorted(st))
            check("EditableText" not in clock.get_interfaces(), "the time box offers no editing")
        # A slider as Orca reads it: its name (or label), its value, then its
        # description, which carries the value in words.
        for name, words, number in (("Volumen", "0 %", 0), ("Posición", "0:00 de 0:10", 0),
                                    ("Balance", "centro", 0)):
            s = find(name, "slider")
            if s is None:
                continue
            labels = [t.name for r in s.getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
                      for t in (r.getTarget(i) for i in range(r.getNTargets()))]
            check(labels == [], "%s is read by its own name, no label (%r)" % (name, labels))
            check(s.description == words, "%s reads %r (%r)" % (name, words, s.description))
            check(s.queryValue().currentValue == number, "%s's value is %r" % (name, number))

        # ---- Tab order, Space and Enter on a focused picture button ----
        check(focused() == "Lista de reproducción", "the list has the focus at start (%r)" % focused())
        order = []
        for _ in range(17):
            desk.key("Tab")
            order.append(wait_for(focused, 2) or "")
        expected = ["Guardar lista", "Cargar lista", "Volumen", "Posición", "Balance", "Siguiente", "Salir",
                    "Reproducir", "Pausa", "Agregar a la lista", "Reproducción al azar", "Reproducción continua",
                    "Repetición", "Detener", "Remover archivo", "Borrar lista de reproducción",
                    "Lista de reproducción"]
        check(order == expected, "Tab reads the window in order: %r" % order)

        repeat = find("Repetición")
        desk.key(*["Tab"] * 13)
        check(wait_for(lambda: focused() == "Repetición", 2), "Tab reaches the repeat switch")
        # One focused object: the list's current entry is not focused now.
        lst = find("Lista de reproducción", "list")
        check(not any("focused" in states(c) for c in lst), "the list's entry is not focused with the switch")
        # The focus mark as the X server shows it: a solid white row along the
        # top, three pixels inside the button.
        ext = repeat.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        marked = desk.white_fraction(ext.x + 6, ext.y + 3, ext.width - 12)
        check(marked > 0.95, "the focused switch shows a solid white ring (%.2f of its row)" % marked)
        desk.key("space")
        check(wait_for(lambda: "checked" in states(repeat), 3), "Space on the focused repeat switch turns it on")
        time.sleep(0.1)
        desk.key("Return")
        check(wait_for(lambda: "checked" not in states(repeat), 3), "Enter on it turns it off again")
        desk.key(*["Tab"] * 4)
        check(wait_for(lambda: focused() == "Lista de reproducción", 2), "four more Tabs come back to the list")
        unmarked = wait_for(lambda: desk.white_fraction(ext.x + 6, ext.y + 3, ext.width - 12) < 0.05, 3)
        unmarked = desk.white_fraction(ext.x + 6, ext.y + 3, ext.width - 12)
        check(unmarked < 0.05, "without the focus the ring is gone (%.2f)" % unmarked)
        check(sum("focused" in states(c) for c in lst) == 1, "back on the list, its entry is focused")

        # ---- A selection through the list's interface is the user's ----
        lst.queryTable().addRowSelection(1)
        check(wait_for(lambda: find("NO ESTÁ", "label") is not None, 3),
              "selecting the second entry through the table shows its title")
        check(lst.queryTable().getSelectedRows() == [1], "the list reports the second entry selected")

        # ---- Enter that closes a box is no Enter of the list ----
        desk.key("Return")  # plays the missing file: an error box
        box = wait_for(lambda: desk.windows("Error"), 5)
        check(bool(box), "Enter on an entry that can't play shows an error")
        if box:
            time.sleep(0.3)
            desk.key("Return")
            check(wait_for(lambda: not desk.windows("Error"), 5), "Enter closes the error box")
            time.sleep(1.5)
            check(not desk.windows("Error"), "the error box does not come back after Enter")

        lst.queryTable().addRowSelection(0)
        check(wait_for(lambda: find("TONO", "label") is not None, 3), "the first entry is current again")
        # The window manager hands the keyboard back once the box is gone:
        # the shortcuts below go to the main window only after that.
        check(wait_for(lambda: desk.xdotool("getactivewindow").strip() == main_window[-1], 10),
              "the main window has the keyboard again after the error box")
        desk.key("ctrl+y")
        about = wait_for(lambda: desk.windows("Acercade Vinelo's VEvuzuz"), 5)
        check(bool(about), "Ctrl+Y opens the about box")
        if about:
            time.sleep(0.5)
            desk.key("Return")
            check(wait_for(lambda: not desk.windows("Acercade Vinelo's VEvuzuz"), 5), "Enter closes the about box")
            time.sleep(1.5)
            check(not os.path.exists(capture) or os.path.getsize(capture) == 0,
                  "the Enter that closed the about box started no song")

        # ---- Play through the action interface, and hear it ----
        press(find("Reproducir"))

        def loud():
            try:
                with open(capture, "rb") as f:
                    raw = f.read()
            except OSError:
                return False
            if len(raw) < 44100:
                return False
            samples = struct.unpack("<%dh" % (len(raw) // 2), raw[: len(raw) // 2 * 2])
            return sum(1 for s in samples if abs(s) > 1000) > len(samples) // 4
        check(wait_for(loud, 10), "pressing Reproducir through its action plays the tone on the device")
        size = os.path.getsize(capture) if os.path.exists(capture) else 0
        check(wait_for(lambda: os.path.getsize(capture) > size, 5), "the sound goes on")

        # ---- A mode switch through its action ----
        shuffle = find("Reproducción al azar")
        flips = []
        # A screen reader speaks a switch's new state when it is told of it.
        from gi.repository import GLib
        listener = lambda event: flips.append((event.source.name, event.detail1))
        pyatspi.Registry.registerEventListener(listener, "object:state-changed:checked")

        def told():
            context = GLib.MainContext.default()
            while context.pending():
                context.iteration(False)
            return ("Reproducción al azar", 1) in flips
        time.sleep(0.1)
        press(shuffle)
        check(wait_for(lambda: "checked" in states(shuffle), 3), "pressing the shuffle switch checks it")
        check(wait_for(told, 3), "the screen reader is told the switch is now checked (%r)" % flips)
        pyatspi.Registry.deregisterEventListener(listener, "object:state-changed:checked")
        time.sleep(0.1)
        press(shuffle)
        check(wait_for(lambda: "checked" not in states(shuffle), 3), "pressing it again unchecks it")

        # ---- The search and the folder import with the keyboard alone ----
        desk.key("ctrl+b")
        search = wait_for(lambda: desk.windows("Buscar canción"), 5)
        check(bool(search), "Ctrl+B opens the search window")
        if search:
            for name in ("Buscar siguiente", "Cancelar"):
                b = wait_for(lambda: find(name), 3)
                check(b is not None and b.getRoleName() == PRESS and "Press" in actions(b),
                      "the search window's %s is a push button with a Press action" % name)
            time.sleep(0.5)
            desk.xdotool("type", "--delay", "20", "no est")
            desk.key("Return")
            check(wait_for(lambda: find("NO ESTÁ", "label") is not None, 3), "typing and Enter find the entry")
            desk.key("Tab", "Tab")
            check(wait_for(lambda: "focused" in states(find("Cancelar")), 2), "two Tabs reach Cancelar")
            desk.key("space")
            check(wait_for(lambda: not desk.windows("Buscar canción"), 3), "Space on Cancelar closes the window")

        entries = lst.childCount
        desk.key("ctrl+d")
        folder_window = wait_for(lambda: desk.windows("Abrir Directorio"), 5)
        check(bool(folder_window), "Ctrl+D opens the folder import")
        if folder_window:
            time.sleep(0.5)
            desk.key("Tab", "Tab", "Tab", "Tab")
            check(wait_for(lambda: "focused" in states(find("INCLUIR SUBDIRECTORIOS")), 2),
                  "Tab reaches the subfolder box")
            desk.key("space")
            check(wait_for(lambda: "checked" not in states(find("INCLUIR SUBDIRECTORIOS")), 2),
                  "Space clears the subfolder box")
            desk.key("shift+Tab", "shift+Tab")
            check(wait_for(lambda: "focused" in states(find("Aceptar")), 2), "Shift+Tab goes back to Aceptar")
            desk.key("Return")
            check(wait_for(lambda: not desk.windows("Abrir Directorio"), 5), "Enter on Aceptar imports and closes")
            check(wait_for(lambda: lst.childCount == entries + 1, 3),
                  "the folder's MP3 file was added (%d entries, %d before)" % (lst.childCount, entries))

        check(player.poll() is None, "the player is still running")
    finally:
        if player is not None:
            player.kill()
            player.wait()
        desk.close()
        shutil.rmtree(tmp, ignore_errors=True)

    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
