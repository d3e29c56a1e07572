#!/usr/bin/env python3
"""Compiles every source file of a build on its own with clang, syntax only.

    compilealone.py <build-folder> <source-root> [-j N] [--under FOLDER]... [--filter REGEX]

The flags of each file are those of the build (its compile_commands.json).
A unity batch of the build is split into the files it includes, each checked
with its batch's flags, so a file that compiles only because a neighbour in
its batch included a header it uses fails here. The compiler is clang
whatever the build's compiler is, so the tree keeps compiling with both of
the platform's compilers (the fuzz build uses clang).

A file whose includes begin with <gtest/gtest.h> (after Qt's own headers
at most, which include nothing of ours) is checked with that header
precompiled, once per set of flags: the header is the same text in the same
place, so the file compiles alone exactly as it would without, at half the
cost. Nothing else is precompiled, so a header a file uses and does not
include is still missing.

Only errors count: warnings are the build's business (-w). Checks run
through ccache when the build found it (a file and its headers unchanged
since the last check cost a cache look-up); ccache never keeps a failure.
Exit status: 0 when every file compiled, 1 when one did not, 77 (skipped)
without clang.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

# Options of the build's compiler that clang does not know or that make no
# sense for a syntax check; the second element says whether the option takes
# the next argument with it.
DROPPED = {"-o": True, "-c": False, "-MD": False, "-MMD": False, "-MF": True, "-MT": True, "-MQ": True}
DROPPED_PREFIXES = ("-Wno-subobject-linkage", "-fdiagnostics-color")
UNITY_INCLUDE = re.compile(r'^#include\s+"([^"]+)"\s*$')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
PRECOMPILED = "gtest/gtest.h"


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("root")
    parser.add_argument("-j", "--jobs", type=int, default=len(os.sched_getaffinity(0)) or 2)
    parser.add_argument("--under", action="append", default=[],
                        help="only sources below this folder (given again: below any of them)")
    parser.add_argument("--filter", default="", help="only sources whose path matches this regular expression")
    return parser.parse_args()


def checked_flags(arguments):
    """The build's arguments less the compiler, the source, the output and
    what clang does not take."""
    out = []
    skip_next = False
    for arg in arguments[1:]:
        if skip_next:
            skip_next = False
            continue
        if arg in DROPPED:
            skip_next = DROPPED[arg]
            continue
        if arg.startswith(DROPPED_PREFIXES):
            continue
        out.append(arg)
    return out


def precompiled_first(source):
    """Whether the file's includes begin with the precompiled header, after
    Qt's headers at most."""
    with open(source, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = INCLUDE.match(line)
            if not m:
                continue
            if m.group(1) == "<" and m.group(2) == PRECOMPILED:
                return True
            if m.group(1) != "<" or not m.group(2).startswith("Q"):
                return False
    return False


def units(build, root):
    """(source, directory, flags, is_c) for every file of the build, the
    files of each unity batch one by one."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    root = os.path.realpath(root)
    seen = set()
    for entry in entries:
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        given = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        flags = [a for a in checked_flags(arguments) if os.path.normpath(os.path.join(entry["directory"], a)) != given]
        source = os.path.realpath(given)
        is_c = source.endswith(".c")
        if os.sep + "Unity" + os.sep in source and source.endswith((".cxx", ".c")):
            with open(source, encoding="utf-8") as f:
                members = [m.group(1) for m in map(UNITY_INCLUDE.match, f) if m]
        else:
            members = [source]
        for member in members:
            member = os.path.realpath(member)
            # Generated files (moc, autogen) are the build's own business.
            if not member.startswith(root + os.sep) or member.startswith(os.path.realpath(build) + os.sep):
                continue
            if member in seen:
                continue
            seen.add(member)
            yield member, entry["directory"], flags, is_c


def main():
    args = parse_args()
    clangxx, clang = shutil.which("clang++"), shutil.which("clang")
    if not clangxx or not clang:
        print("compile alone: no clang on this machine; skipped")
        return 77
    launcher = []
    if shutil.which("ccache"):
        launcher = ["ccache"]
        # The cache is keyed relative to the source root, as the build's.
        os.environ.setdefault("CCACHE_BASEDIR", os.path.realpath(args.root))
        os.environ.setdefault("CCACHE_NOHASHDIR", "1")
        # A precompiled header is made anew for every check; its own bytes
        # do not decide what a file's check answers.
        os.environ.setdefault("CCACHE_SLOPPINESS", "pch_defines,time_macros,include_file_mtime,include_file_ctime")
    pattern = re.compile(args.filter) if args.filter else None
    folders = [os.path.realpath(u) + os.sep for u in args.under]
    work = [u for u in units(args.build, args.root)
            if (not folders or u[0].startswith(tuple(folders))) and (not pattern or pattern.search(u[0]))]
    if not work:
        print("compile alone: no sources found in " + os.path.join(args.build, "compile_commands.json"))
        return 1

    # One precompiled header per set of flags of the files that can use it.
    folder = os.path.join(os.path.realpath(args.build), "compilealone")
    os.makedirs(folder, exist_ok=True)
    headers = {}
    for source, directory, flags, is_c in work:
        key = (directory, tuple(flags))
        if not is_c and key not in headers and precompiled_first(source):
            headers[key] = os.path.join(folder, f"gtest-{len(headers)}.pch")
    text = os.path.join(folder, "gtest.h")
    with open(text, "w", encoding="utf-8") as f:
        f.write(f"#include <{PRECOMPILED}>\n")

    def run(command, directory):
        done = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, errors="replace")
        return done.returncode, done.stdout

    def precompile(item):
        (directory, flags), pch = item
        command = [clangxx] + list(flags) + ["-w", "-Xclang", "-fno-pch-timestamp", "-x", "c++-header", text]
        status, output = run(command + ["-o", pch], directory)
        return (directory, flags), (pch if status == 0 else None), output

    def check(unit):
        source, directory, flags, is_c = unit
        pch = ready.get((directory, tuple(flags))) if not is_c and precompiled_first(source) else None
        command = launcher + [clang if is_c else clangxx] + flags + ["-w", "-fsyntax-only"]
        if pch:
            command += ["-include-pch", pch]
        status, output = run(command + [source], directory)
        return source, status, output

    start = time.monotonic()
    failed = []
    ready = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        # A header that does not precompile leaves its files to parse it themselves.
        for key, pch, output in pool.map(precompile, headers.items()):
            ready[key] = pch
        for source, status, output in pool.map(check, work):
            if status != 0:
                failed.append(source)
                print(f"--- {os.path.relpath(source, args.root)} does not compile on its own with clang:")
                print(output.rstrip())
    seconds = time.monotonic() - start
    print(f"compile alone: {len(work) - len(failed)} of {len(work)} files compiled on their own with clang "
          f"({args.jobs} at once, {seconds:.0f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
