#!/usr/bin/env python3
"""A second start against a running player, beside Audacious in the same run.

    bench/second_start.py BUILD_DIR [ROUNDS]

On its own Xvfb, session bus and PulseAudio server (a null sink whose monitor
is recorded), a first player runs; each round starts `vevuzuz TONE.wav` and
times its exit and the first sample of the tone heard on the sink, then
stops the play. The same with `audacious` and `audacious TONE.wav`. Prints
the medians.
"""
import os, subprocess, time, tempfile, sys, statistics, shutil, threading, wave, struct, math, glob
build = sys.argv[1]; rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
tmp = tempfile.mkdtemp()
env = dict(os.environ)
for k in ("WAYLAND_DISPLAY",): env.pop(k, None)
disp = ":%d" % (90 + os.getpid() % 100)
xv = subprocess.Popen(["Xvfb", disp, "-noreset", "-screen", "0", "1024x768x24"], stderr=subprocess.DEVNULL)
env["DISPLAY"] = disp; env["QT_QPA_PLATFORM"] = "xcb"
bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
pdir = os.path.join(tmp, "pulse"); os.makedirs(pdir)
env["PULSE_RUNTIME_PATH"] = pdir; env["XDG_RUNTIME_DIR"] = tmp; env["HOME"] = tmp
env["PULSE_SERVER"] = "unix:" + pdir + "/native"
pa = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "-L", "module-null-sink sink_name=out",
    "-L", "module-native-protocol-unix socket=" + pdir + "/native auth-anonymous=1", "--log-target=stderr"], env=env, stderr=subprocess.DEVNULL)
time.sleep(1.5)
# a tone, 2 s
song = os.path.join(tmp, "tono.wav")
w = wave.open(song, "wb"); w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(b"".join(struct.pack("<hh", int(8000*math.sin(i/10)), int(8000*math.sin(i/10))) for i in range(88200))); w.close()
app = os.path.join(tmp, "app"); os.makedirs(app + "/DefaultList"); shutil.copytree(build + "/Pix", app + "/Pix")
for f in ["vevuzuz"] + [os.path.basename(m) for m in glob.glob(build + "/vevuzuz-*.so")]:
    if os.path.exists(build + "/" + f): shutil.copy(build + "/" + f, app)
env["VEVUZUZ_AUDIO"] = "pulse"
# Starts the first instance, then `second_cmd` ROUNDS times.
def run(first_cmd, second_cmd, name, stop):
    first = subprocess.Popen(first_cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(3)
    exits, heard = [], []
    for r in range(rounds):
        rec = subprocess.Popen(["parec", "-d", "out.monitor", "--format=s16le", "--channels=1", "--rate=44100", "--latency-msec=1"], env=env, stdout=subprocess.PIPE)
        rec.stdout.read(4410*2)  # running
        t0 = time.monotonic()
        s = subprocess.Popen(second_cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        done = []
        def waiter():
            s.wait(); done.append(time.monotonic())
        th = threading.Thread(target=waiter); th.start()
        th_h = None
        while True:
            b = rec.stdout.read(64)
            if any(abs(v) > 500 for v in struct.unpack("<32h", b)):
                heard.append((time.monotonic() - t0) * 1000); break
            if time.monotonic() - t0 > 5: break
        th.join(); exits.append((done[0] - t0) * 1000)
        rec.kill(); rec.wait()
        subprocess.run(stop, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.4)
    first.terminate(); first.wait()
    print("%-10s second start exits: median %.1f ms; handed file heard: median %.1f ms (%d rounds)" %
          (name, statistics.median(exits), statistics.median(heard) if heard else -1, len(heard)))
prog = app + "/vevuzuz"
run([prog], [prog, song], "vevuzuz", ["playerctl", "-p", "vevuzuz", "stop"])
run(["audacious"], ["audacious", song], "audacious", ["audtool", "playback-stop"])
for p in (pa, bus, xv): p.terminate()
