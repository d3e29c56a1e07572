#!/usr/bin/env python3
"""Compiles every source file of a build on its own with clang, syntax only.

    compilealone.py <build-folder> <source-root> [-j N] [--under FOLDER]... [--filter REGEX] [--all]

The flags of each file are those of the build (its compile_commands.json).
A unity batch of the build is split into the files it includes, each checked
with its batch's flags, so a file that compiles only because a neighbour in
its batch included a header it uses fails here.

Only the files a batch can hide something for are checked: every member of
a batch but the first. The first member of a batch, and every file the build
compiles on its own, the build itself has compiled alone with the same
flags. --all checks every file (a build's batches may be out of date).

Most of a check's time goes into the same heavy headers (gtest, Qt's core,
widget, application and test headers, the program tests' support), so a
file is checked with those of them precompiled that it enters through its
own includes before any header of the project's (or that are the first
one): only the system's headers, which include what they use, precede them
there, so reading them
first changes nothing the file compiles against, only how fast. The walk
reads the include lines of the file and its headers and follows only those
outside any conditional (an include guard aside): it may miss a header the
file does enter (the file then parses that header itself) but never counts
one it does not. A file that defines, undefines or tests a macro before its
last include is checked without precompiled headers, as is a C file. A
precompiled header is made for a set of heavy headers that several files
share, and each file uses the largest made set it enters all of; a header
that does not precompile leaves its files to parse it themselves.

Only errors count: warnings are the build's business (-w). Checks run
through ccache when the build found it (a file and its headers unchanged
since the last check cost a cache look-up); ccache never keeps a failure.
Exit status: 0 when every file compiled, 1 when one did not, 77 (skipped)
without clang.
"""
import argparse
import collections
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
DIRECTIVE = re.compile(r'^\s*#\s*(\w+)\s*(.*)$')
INCLUDE_TARGET = re.compile(r'^([<"])([^>"]+)[>"]')
BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.S)
MIN_SHARED = 3

# The headers worth precompiling, in the order a precompiled header includes
# them: each is heavy and reached by many files. Matched by the end of the
# header's path.
HEAVY = (
    "/gtest/gtest.h",
    "/gmock/gmock.h",
    "/QtCore/qobject.h",
    "/QtGui/qguiapplication.h",
    "/QtWidgets/qwidget.h",
    "/QtWidgets/qapplication.h",
    "/QtTest/qtest.h",
    "/tests/application/support/apptestsupport.h",
    "/tests/application/support/celldesk.h",
)


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("root")
    parser.add_argument("-j", "--jobs", type=int, default=len(os.sched_getaffinity(0)) or 2)
    parser.add_argument("--under", action="append", default=[],
                        help="only sources below this folder (given again: below any of them)")
    parser.add_argument("--filter", default="", help="only sources whose path matches this regular expression")
    parser.add_argument("--all", action="store_true",
                        help="also the files the build compiles alone (unbatched, or first in their batch)")
    return parser.parse_args()


def checked_flags(arguments):
    """The build's arguments less the compiler, the source, the output and
    what clang does not take."""
    out = []
    skip_next = False
    args = arguments[1:]
    i = 0
    while i < len(args):
        arg = args[i]
        i += 1
        if skip_next:
            skip_next = False
            continue
        # A precompiled header of the build (-Xclang -include-pch -Xclang <pch>
        # -Xclang -include -Xclang <header>) would bring in what the file
        # must include itself.
        if arg == "-Xclang" and i < len(args) and args[i] in ("-include-pch", "-include"):
            i += 3
            continue
        if arg in DROPPED:
            skip_next = DROPPED[arg]
            continue
        if arg.startswith(DROPPED_PREFIXES):
            continue
        out.append(arg)
    return out


def units(build, root, hidden_only):
    """(source, directory, flags, is_c) for every file of the build, the
    files of each unity batch one by one; with hidden_only, only the members
    of a batch after its first (the others the build compiles alone)."""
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
            if hidden_only:
                members = members[1:]
        elif hidden_only:
            members = []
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


class Includes:
    """The headers a file reaches through include lines outside any
    conditional, resolved as the compiler would with one set of flags."""

    def __init__(self, flags, directory, system_dirs):
        quote, angle = [], []
        i = 0
        while i < len(flags):
            arg = flags[i]
            for option, into in (("-iquote", quote), ("-I", angle), ("-isystem", angle)):
                if arg == option and i + 1 < len(flags):
                    into.append(flags[i + 1])
                    i += 1
                    break
                if arg.startswith(option) and len(arg) > len(option):
                    into.append(arg[len(option):])
                    break
            i += 1
        resolve = lambda d: os.path.realpath(os.path.join(directory, d))
        self.quote = [resolve(d) for d in quote]
        self.angle = [resolve(d) for d in angle] + list(system_dirs)
        self.direct = {}

    def find(self, name, kind, including):
        dirs = self.angle if kind == "<" else [os.path.dirname(including)] + self.quote + self.angle
        for d in dirs:
            path = os.path.join(d, name)
            if os.path.isfile(path):
                return os.path.realpath(path)
        return None

    def lines(self, path):
        """The includes of `path` in order: (resolved file or None, whether
        inside a conditional block; an include guard wrapping the whole
        file does not count)."""
        if path in self.direct:
            return self.direct[path]
        found = []
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = BLOCK_COMMENT.sub("", f.read())
        except OSError:
            text = ""
        depth = 0
        first = True
        guard = None
        for line in text.splitlines():
            m = DIRECTIVE.match(line)
            if not m:
                if line.strip() and not line.strip().startswith("//"):
                    first = False
                continue
            word, rest = m.group(1), m.group(2).strip()
            if guard is not None:
                # An #ifndef opening the file is its include guard when the
                # next directive defines that very name.
                if word == "define" and rest.split()[:1] == [guard]:
                    depth -= 1
                guard = None
            if first and word == "ifndef":
                guard = rest.split()[0] if rest else ""
            first = False
            if word in ("if", "ifdef", "ifndef"):
                depth += 1
            elif word == "endif":
                depth = max(0, depth - 1)
            elif word in ("include", "include_next", "import"):
                t = INCLUDE_TARGET.match(rest)
                resolved = self.find(t.group(2), t.group(1), path) if t and word == "include" else None
                found.append((resolved, depth > 0))
        self.direct[path] = found
        return found

    def heavy_before_own(self, source, root):
        """The heavy headers the file enters, in the natural order of its
        includes, before the first header of the project's own (which may
        be heavy itself): moving those to the front changes nothing, since
        only the system's own headers precede them, and those include what
        they use. An include of the project's that cannot be followed (inside
        a conditional, unresolved) ends the walk."""
        root = root + os.sep
        seen = {source}
        heavy = []
        done = False

        def visit(path):
            nonlocal done
            ours = path.startswith(root)
            for target, conditional in self.lines(path):
                if done:
                    return
                if conditional or target is None:
                    if ours:
                        done = True
                    continue
                if target in seen:
                    continue
                seen.add(target)
                if target.endswith(HEAVY):
                    heavy.append(target)
                if target.startswith(root):
                    done = True
                    return
                visit(target)

        visit(source)
        return heavy


def pch_key(directory, flags, heavy, root):
    """What a precompiled header must share with the files that use it: the
    flags other than include folders (clang takes a file's extra include
    folders and defines, not a define that differs), and the include
    folders too when one of the headers is the project's own."""
    if any(h.startswith(root + os.sep) for h in heavy):
        return (directory, tuple(flags))
    kept, skip = [], False
    for arg in flags:
        if skip:
            skip = False
            continue
        if arg in ("-I", "-isystem", "-iquote"):
            skip = True
            continue
        if arg.startswith(("-I", "-isystem", "-iquote")):
            continue
        kept.append(arg)
    return ("", tuple(kept))


def macro_before_last_include(source):
    """Whether a macro is defined, undefined or tested before the file's
    last include: precompiled headers would then be read in another state."""
    with open(source, encoding="utf-8", errors="replace") as f:
        text = BLOCK_COMMENT.sub("", f.read())
    seen_other = False
    for line in text.splitlines():
        m = DIRECTIVE.match(line)
        if not m:
            continue
        word = m.group(1)
        if word == "include":
            if seen_other:
                return True
        elif word != "pragma":
            seen_other = True
    return False


def system_dirs(compiler):
    """The compiler's own search folders for <...> includes."""
    done = subprocess.run([compiler, "-x", "c++", "-E", "-v", "-"], input="", stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    dirs, inside = [], False
    for line in done.stderr.splitlines():
        if line.startswith("#include <...> search starts here"):
            inside = True
        elif line.startswith("End of search list"):
            break
        elif inside:
            dirs.append(os.path.realpath(line.strip()))
    return dirs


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
    work = [u for u in units(args.build, args.root, not args.all)
            if (not folders or u[0].startswith(tuple(folders))) and (not pattern or pattern.search(u[0]))]
    if not work:
        print("compile alone: no sources found in " + os.path.join(args.build, "compile_commands.json"))
        return 1

    # Which heavy headers each file reaches, and one precompiled header per
    # set of flags and set of heavy headers.
    start = time.monotonic()
    compiler_dirs = system_dirs(clangxx)
    root = os.path.realpath(args.root)
    scanners = {}
    eligible = {}
    for source, directory, flags, is_c in work:
        if is_c or macro_before_last_include(source):
            continue
        scanner = scanners.setdefault((directory, tuple(flags)), Includes(flags, directory, compiler_dirs))
        entered = scanner.heavy_before_own(source, root)
        heavy = tuple(h for suffix in HEAVY for h in entered if h.endswith(suffix))
        if heavy:
            eligible[source] = (pch_key(directory, flags, heavy, root), heavy)
    # A precompiled header costs several checks' time to make, so one is
    # made for a set of heavy headers that several files reach exactly; every
    # file then uses the largest made set it reaches all of.
    counts = collections.Counter(eligible.values())
    made = [k for k, n in counts.items() if n >= MIN_SHARED]
    folder = os.path.join(os.path.realpath(args.build), "compilealone")
    os.makedirs(folder, exist_ok=True)
    headers = {}
    for n, (key, heavy) in enumerate(sorted(made, key=str)):
        text = os.path.join(folder, f"heavy-{n}.h")
        with open(text, "w", encoding="utf-8") as f:
            f.writelines(f'#include "{h}"\n' for h in heavy)
        headers[(key, heavy)] = (text, os.path.join(folder, f"heavy-{n}.pch"))
    wanted = {}
    for source, (key, heavy) in eligible.items():
        usable = [m for m in headers if m[0] == key and set(m[1]) <= set(heavy)]
        if usable:
            wanted[source] = max(usable, key=lambda m: len(m[1]))
    builders = {}
    for source, directory, flags, is_c in work:
        if source in wanted:
            builders.setdefault(wanted[source], (directory, flags))

    def run(command, directory):
        done = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, errors="replace")
        return done.returncode, done.stdout

    def precompile(item):
        (text, pch) = item[1]
        directory, flags = builders.get(item[0], (None, None))
        if directory is None:
            return item[0], None
        command = [clangxx] + list(flags) + ["-w", "-Xclang", "-fno-pch-timestamp", "-fpch-instantiate-templates",
                                             "-x", "c++-header", text, "-o", pch]
        status, _ = run(command, directory)
        return item[0], (pch if status == 0 else None)

    def check(unit):
        source, directory, flags, is_c = unit
        pch = ready.get(wanted.get(source))
        command = launcher + [clang if is_c else clangxx] + flags + ["-w", "-fsyntax-only"]
        if pch:
            command += ["-include-pch", pch]
        status, output = run(command + [source], directory)
        return source, status, output

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        ready = dict(pool.map(precompile, headers.items()))
        for source, status, output in pool.map(check, work):
            if status != 0:
                failed.append(source)
                print(f"--- {os.path.relpath(source, args.root)} does not compile on its own with clang:")
                print(output.rstrip())
    seconds = time.monotonic() - start
    print(f"compile alone: {len(work) - len(failed)} of {len(work)} files compiled on their own with clang "
          f"({args.jobs} at once, {len(headers)} precompiled headers, {seconds:.0f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
