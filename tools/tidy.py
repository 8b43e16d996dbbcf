#!/usr/bin/env python3
"""Runs clang-tidy on source files in parallel, every warning an error.

    tools/tidy.py -p BUILD [-j N] FILE...

BUILD is a configured build folder (its compile_commands.json gives each
file's flags). A file found clean is remembered by a fingerprint of what
clang-tidy would read: its preprocessed text (every header it includes, ours
and the system's), its flags, the .clang-tidy file and the clang-tidy
version. An unchanged file is then not checked again; the fingerprints live
in $VV_TIDY_CACHE (default ~/.cache/vevuzuz/tidy), outside the tree.
Exits 1 when any file has a warning, printing them.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile


def without_pch(args):
    """A compile command without the build's precompiled header, which is
    GCC's and which clang can't read: each source is checked on what it
    includes itself."""
    out = []
    i = 0
    while i < len(args):
        if args[i] == "-include" and i + 1 < len(args) and "cmake_pch" in args[i + 1]:
            i += 2
            continue
        if args[i] != "-Winvalid-pch":
            out.append(args[i])
        i += 1
    return out


def preprocess_command(entry):
    """The file's compile command, preprocessing to standard output instead."""
    args = entry["arguments"]
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD"):
            continue
        out.append(a)
    return out + ["-E", "-P"], args


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-p", dest="build", required=True)
    parser.add_argument("-j", dest="jobs", type=int, default=os.cpu_count())
    parser.add_argument("--tidy", default="clang-tidy")
    parser.add_argument("files", nargs="+")
    opts = parser.parse_args()

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(opts.build, "compile_commands.json")) as f:
        entries = {}
        for e in json.load(f):
            args = without_pch(e["arguments"] if "arguments" in e else shlex.split(e["command"]))
            entries[os.path.realpath(os.path.join(e["directory"], e["file"]))] = {
                "directory": e["directory"], "file": e["file"], "arguments": args}
    # clang-tidy reads the commands so mended from a folder of their own.
    commands = tempfile.mkdtemp(prefix="vv-tidy-")
    with open(os.path.join(commands, "compile_commands.json"), "w") as f:
        json.dump(list(entries.values()), f)
    cache = os.environ.get("VV_TIDY_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "vevuzuz", "tidy")
    os.makedirs(cache, exist_ok=True)

    common = hashlib.sha256()
    common.update(subprocess.run([opts.tidy, "--version"], capture_output=True, check=True).stdout)
    with open(os.path.join(root, ".clang-tidy"), "rb") as f:
        common.update(f.read())

    def check(path):
        """(path, warnings text or None when clean, whether it came from the cache)"""
        entry = entries.get(os.path.realpath(path))
        if entry is None:
            return path, f"{path}: not in {opts.build}/compile_commands.json\n", False
        pre, args = preprocess_command(entry)
        text = subprocess.run(pre, cwd=entry["directory"], capture_output=True)
        key = None
        if text.returncode == 0:
            h = common.copy()
            h.update("\0".join(args).encode())
            h.update(text.stdout)
            key = os.path.join(cache, h.hexdigest())
            if os.path.exists(key):
                return path, None, True
        run = subprocess.run([opts.tidy, "-p", commands, "--quiet", "--warnings-as-errors=*", path],
                             capture_output=True, text=True)
        if run.returncode == 0 and "warning:" not in run.stdout:
            if key:
                open(key, "w").close()
            return path, None, False
        return path, run.stdout or run.stderr, False

    failed = cached = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
        for path, warnings, hit in pool.map(check, opts.files):
            cached += hit
            if warnings is not None:
                failed += 1
                sys.stdout.write(warnings)
    shutil.rmtree(commands, ignore_errors=True)
    print(f"clang-tidy: {len(opts.files)} files ({cached} unchanged since a clean check), "
          f"{failed} with warnings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
