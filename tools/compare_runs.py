#!/usr/bin/env python3
"""Compares two runs of tools/scripted_run.sh: the screen at each step and
the sound recorded from the sink.

    tools/compare_runs.py RUN_A RUN_B [DIFFDIR]    # report on stdout; status 1 when anything differs
    tools/compare_runs.py --png IN.ppm OUT.png     # what scripted_run.sh uses to write its PNGs

Screens: per step (NN-name.ppm in both runs) pixel-identical or not; where
they differ, the count of differing pixels, their bounding box in window
coordinates, the controls that box touches (the time box TiempO and the
position slider Slider1 change with the elapsed time), and DIFFDIR/NN-name.png
with the differing pixels in red over run A.

Sound: both recordings are aligned at their first non-silent sample and
compared sample by sample (count of differing samples, largest difference);
each run of silence longer than 1 ms is listed with its position and length in
samples (frames) from that first sound; then the sounds are compared again
with those silences cut out, which tells a different sound from a pause that
lasted longer; last, each stretch of sound between those silences against its
counterpart: lengths, the shift that lines their starts up (frames one run
has and the other has not) and the differing samples over the common part.
Standard library only.
"""
import array
import os
import struct
import sys
import wave
import zlib

# Controls whose look follows the elapsed time: name, x, y, w, h in the window.
TIMED = [("TiempO", 315, 224, 43, 24), ("Slider1", 200, 256, 265, 25)]
CONTROLS = TIMED + [
    ("List1", 184, 120, 297, 102), ("Label1", 152, 302, 357, 38), ("Image1", 76, 80, 113, 27),
    ("Image2", 208, 48, 113, 27), ("Image3", 336, 48, 132, 27), ("Image4", 488, 80, 113, 27),
    ("Image5", 280, 8, 113, 27), ("Image6", 291, 88, 96, 23), ("Image9", 390, 88, 97, 23),
    ("Image12", 192, 88, 96, 23), ("Frame2/Slider2", 16, 216, 145, 57), ("Frame3", 504, 216, 145, 57),
    ("Command2", 304, 280, 73, 25), ("Frame1", 488, 113, 161, 92)]
RATE = 44100
MIN_SILENCE = RATE // 1000  # frames: runs of silence longer than this are listed


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maxval; comments skipped
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit PPM")
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + w * h * 3]


def write_png(path, w, h, rgb):
    raw = b"".join(b"\x00" + rgb[y * w * 3:(y + 1) * w * 3] for y in range(h))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def window_origin(run):
    try:
        with open(os.path.join(run, "window.txt")) as f:
            x, y = f.read().split()[:2]
            return int(x), int(y)
    except (OSError, ValueError):
        return 0, 0


def touches(box, origin):
    """Names of the controls the box (screen coordinates, inclusive) meets."""
    x0, y0, x1, y1 = box
    ox, oy = origin
    names = []
    for name, cx, cy, cw, ch in CONTROLS:
        if x0 <= ox + cx + cw - 1 and x1 >= ox + cx and y0 <= oy + cy + ch - 1 and y1 >= oy + cy:
            names.append(name)
    return names


def within_timed(pixels, origin):
    ox, oy = origin
    for x, y in pixels:
        if not any(ox + cx <= x < ox + cx + cw and oy + cy <= y < oy + cy + ch for _, cx, cy, cw, ch in TIMED):
            return False
    return True


def compare_screens(a, b, diffdir):
    names_a = sorted(n[:-4] for n in os.listdir(a) if n.endswith(".ppm"))
    names_b = sorted(n[:-4] for n in os.listdir(b) if n.endswith(".ppm"))
    origin_a, origin_b = window_origin(a), window_origin(b)
    same = True
    print(f"Screens ({len(names_a)} steps in A, {len(names_b)} in B; window at {origin_a} in A, {origin_b} in B)")
    if names_a != names_b:
        same = False
        print(f"  steps differ: only in A {sorted(set(names_a) - set(names_b))}, "
              f"only in B {sorted(set(names_b) - set(names_a))}")
    if origin_a != origin_b:
        same = False
        print("  the window is at another place")
    for name in names_a:
        if name not in names_b:
            continue
        wa, ha, pa = read_ppm(os.path.join(a, name + ".ppm"))
        wb, hb, pb = read_ppm(os.path.join(b, name + ".ppm"))
        if (wa, ha) != (wb, hb):
            same = False
            print(f"  {name}: screen sizes differ ({wa}x{ha} and {wb}x{hb})")
            continue
        if pa == pb:
            print(f"  {name}: identical")
            continue
        same = False
        diff = []
        row = wa * 3
        for y in range(ha):
            ra, rb = pa[y * row:(y + 1) * row], pb[y * row:(y + 1) * row]
            if ra == rb:
                continue
            for x in range(wa):
                if ra[x * 3:x * 3 + 3] != rb[x * 3:x * 3 + 3]:
                    diff.append((x, y))
        xs, ys = [p[0] for p in diff], [p[1] for p in diff]
        box = (min(xs), min(ys), max(xs), max(ys))
        ox, oy = origin_a
        where = ", ".join(touches(box, origin_a)) or "outside the controls"
        kind = "only in the time-driven controls" if within_timed(diff, origin_a) else "BEYOND the time-driven controls"
        print(f"  {name}: DIFFERENT, {len(diff)} pixels, box {box[0] - ox},{box[1] - oy} to {box[2] - ox},{box[3] - oy} "
              f"in the window ({box[2] - box[0] + 1}x{box[3] - box[1] + 1}), touching {where}; {kind}")
        if diffdir:
            os.makedirs(diffdir, exist_ok=True)
            img = bytearray(v // 3 for v in pa)
            for x, y in diff:
                img[(y * wa + x) * 3:(y * wa + x) * 3 + 3] = b"\xff\x00\x00"
            write_png(os.path.join(diffdir, name + ".png"), wa, ha, bytes(img))
    return same


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 2:
            raise ValueError(f"{path}: not 16-bit stereo")
        frames = w.readframes(w.getnframes())
    samples = array.array("h")
    samples.frombytes(frames[:len(frames) // 4 * 4])
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


def first_sound(s):
    for i, v in enumerate(s):
        if v:
            return i // 2
    return None


def silences(s, start):
    """Runs of all-zero frames longer than 1 ms from frame `start` on: (position from start, length)."""
    runs, run_start = [], None
    n = len(s) // 2
    for f in range(start, n):
        quiet = s[2 * f] == 0 and s[2 * f + 1] == 0
        if quiet and run_start is None:
            run_start = f
        elif not quiet and run_start is not None:
            if f - run_start > MIN_SILENCE:
                runs.append((run_start - start, f - run_start))
            run_start = None
    if run_start is not None and n - run_start > MIN_SILENCE:
        runs.append((run_start - start, n - run_start, "to the end"))
    return runs


def without(s, start, runs):
    """The frames from `start` on with the listed silences cut out."""
    kept, pos = array.array("h"), start
    for r in runs:
        kept.extend(s[2 * pos:2 * (start + r[0])])
        pos = start + r[0] + r[1]
    kept.extend(s[2 * pos:])
    return kept


def sample_diff(x, y):
    n = min(len(x), len(y))
    count, largest, first = 0, 0, None
    for i in range(n):
        d = abs(x[i] - y[i])
        if d:
            count += 1
            if d > largest:
                largest = d
            if first is None:
                first = i // 2
    return count, largest, first, n // 2


def segments(s, start, runs):
    """The stretches of sound between the listed silences: (first frame, frames)."""
    out, pos = [], start
    for r in runs:
        if start + r[0] > pos:
            out.append((pos, start + r[0] - pos))
        pos = start + r[0] + r[1]
    if len(s) // 2 > pos:
        out.append((pos, len(s) // 2 - pos))
    return out


def lag(x, y, window=1024, reach=4096):
    """The smallest shift d (|d| <= reach) for which y from d on agrees with x
    from 0 over `window` frames (d < 0: x from -d against y from 0)."""
    w = min(window, len(x) // 2, len(y) // 2)
    for d in sorted(range(-reach, reach + 1), key=abs):
        p, q = (0, d) if d >= 0 else (-d, 0)
        if 2 * (q + w) <= len(y) and 2 * (p + w) <= len(x) and x[2 * p:2 * (p + w)] == y[2 * q:2 * (q + w)]:
            return d
    return None


def compare_segments(sa, sb, ga, gb):
    print(f"  stretches of sound: {len(ga)} in A, {len(gb)} in B (each: start and length in ms from the first sound, "
          f"then B against A over the part both have)")
    fa, fb = ga[0][0], gb[0][0]
    for k in range(max(len(ga), len(gb))):
        if k >= len(ga) or k >= len(gb):
            only = "A" if k < len(ga) else "B"
            st, n = (ga if only == "A" else gb)[k]
            print(f"    {k + 1:2d}. only in {only}: {n} frames at {(st - (fa if only == 'A' else fb)) / RATE * 1000:.1f} ms")
            continue
        (pa, na), (pb, nb) = ga[k], gb[k]
        x, y = sa[2 * pa:2 * (pa + na)], sb[2 * pb:2 * (pb + nb)]
        d = lag(x, y)
        head = (f"    {k + 1:2d}. A {(pa - fa) / RATE * 1000:8.1f} ms, {na:6d} frames; "
                f"B {(pb - fb) / RATE * 1000:8.1f} ms, {nb:6d} frames: ")
        if d is None:
            count, largest, _, n = sample_diff(x, y)
            print(head + f"no common start within 4096 frames; from the starts {count} of {2 * n} samples differ, "
                  f"largest {largest}")
            continue
        xs, ys = (x, y[2 * d:]) if d >= 0 else (x[-2 * d:], y)
        count, largest, first, n = sample_diff(xs, ys)
        shift = "same start" if d == 0 else (f"B starts {d} frames later in the sound" if d > 0
                                             else f"B lacks the first {-d} frames of A's")
        print(head + f"{shift}; over {n} common frames {count} samples differ"
              + (f" (largest {largest}, first at frame {first})" if count else "")
              + ("" if len(xs) == len(ys) else f"; {'A' if len(xs) > len(ys) else 'B'} goes on "
                 f"{abs(len(xs) - len(ys)) // 2} frames longer"))


def compare_sound(a, b):
    sa, sb = read_wav(os.path.join(a, "sound.wav")), read_wav(os.path.join(b, "sound.wav"))
    fa, fb = first_sound(sa), first_sound(sb)
    print(f"Sound (A {len(sa) // 2} frames, B {len(sb) // 2} frames at {RATE} Hz)")
    if fa is None or fb is None:
        print(f"  silent recording: A first sound {fa}, B first sound {fb}")
        return fa == fb
    print(f"  first sound at frame {fa} in A, {fb} in B; compared from there")
    xa, xb = sa[2 * fa:], sb[2 * fb:]
    count, largest, first, n = sample_diff(xa, xb)
    print(f"  aligned: {count} of {2 * n} samples differ, largest difference {largest}"
          + (f", first at frame {first} ({first / RATE:.3f} s)" if first is not None else "")
          + f"; lengths after the first sound {len(xa) // 2} and {len(xb) // 2} frames")
    ra, rb = silences(sa, fa), silences(sb, fb)
    print(f"  silences longer than 1 ms (frame from the first sound, length in frames; ms):")
    for i in range(max(len(ra), len(rb))):
        def show(r):
            if i >= len(r):
                return "-"
            extra = " " + r[i][2] if len(r[i]) > 2 else ""
            return f"{r[i][0]} +{r[i][1]} ({r[i][0] / RATE * 1000:.1f} ms +{r[i][1] / RATE * 1000:.1f} ms){extra}"
        print(f"    {i + 1:2d}. A {show(ra):48s} B {show(rb)}")
    ca, cb = without(sa, fa, ra), without(sb, fb, rb)
    count2, largest2, first2, n2 = sample_diff(ca, cb)
    print(f"  with those silences cut out: {len(ca) // 2} and {len(cb) // 2} frames of sound; "
          f"{count2} of {2 * n2} samples differ, largest difference {largest2}"
          + (f", first at frame {first2} ({first2 / RATE:.3f} s of sound)" if first2 is not None else ""))
    compare_segments(sa, sb, segments(sa, fa, ra), segments(sb, fb, rb))
    return count == 0 and len(xa) == len(xb)


def main(argv):
    if len(argv) == 4 and argv[1] == "--png":
        w, h, rgb = read_ppm(argv[2])
        write_png(argv[3], w, h, rgb)
        return 0
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    a, b = argv[1], argv[2]
    diffdir = argv[3] if len(argv) == 4 else None
    print(f"A: {a}\nB: {b}")
    screens = compare_screens(a, b, diffdir)
    sound = compare_sound(a, b)
    print("Result: " + ("identical" if screens and sound else
                        f"screens {'identical' if screens else 'differ'}, sound {'identical' if sound else 'differs'}"))
    return 0 if screens and sound else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
