#!/usr/bin/env python3
"""Writes docs/figures.md whole: the tables the benchmarks printed (each a
Markdown part of its own), under where and when they were measured: the
date, the commit, the machine and how busy it was, and the versions of what
was measured beside the program. A part that does not start with a heading
of its own is given the one that follows its file's name.

    figures.py OUTPUT PART.md[:HEADING] ...
"""

import datetime
import os
import platform
import subprocess
import sys

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

INTRO = """\
# Figures

How fast merong shows its boxes and what it costs, beside what a user would
reach for instead, as `make bench` last measured them. `make bench` writes
this page whole (`bench/bench.py` and `bench/web.mjs` measure,
`bench/figures.py` writes): it is not edited by hand, and no other page
repeats its figures.

A figure is a median of runs taken in rounds, one run of each column a
round, so that a burst of load does not fall on one column; the goals are
the project's own, and a goal that merong's figure misses is marked
**missed**. Figures taken while the machine was busy with other work say
little: the load average below tells.
"""

# What the figures depend on besides the program, by Debian package:
# (what it is, the packages that may hold it, the first installed wins).
VERSIONS = [
    ("Chromium", ["chromium"]),
    ("Firefox ESR", ["firefox-esr"]),
    ("Wine", ["wine64", "wine"]),
    ("Emscripten (merong.html)", ["emscripten"]),
    ("GCC (the program)", ["g++"]),
    ("MinGW-w64 GCC (merong.exe)", ["g++-mingw-w64-x86-64-posix"]),
    ("GTK 3", ["libgtk-3-0t64", "libgtk-3-0"]),
    ("terminfo (ncurses)", ["libtinfo6"]),
    ("Node.js", ["nodejs"]),
    ("Xvfb", ["xvfb"]),
    ("openbox", ["openbox"]),
    ("whiptail", ["whiptail"]),
    ("dialog", ["dialog"]),
    ("zenity", ["zenity"]),
    ("yad", ["yad"]),
    ("xmessage", ["x11-utils"]),
]


def output(*argv):
    """What a command prints, stripped; "" where it cannot be run."""
    try:
        return subprocess.run(argv, capture_output=True, text=True, check=True,
                              cwd=TOP).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def package_version(names, arch):
    """The first of the packages installed (for this machine's architecture,
    where other architectures' are installed beside it), with its version."""
    for name in names:
        listed = output("dpkg-query", "-W", "-f",
                        "${binary:Package}\t${db:Status-Abbrev}\t${Version}\n", name)
        for line in listed.splitlines():
            package, status, version = (line.split("\t") + ["", ""])[:3]
            if package in (name, f"{name}:{arch}") and status.startswith("ii"):
                return f"{name} {version}"
    return "not installed"


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def field(text, name):
    """A "name: value" line's value, as /proc/cpuinfo and /proc/meminfo have
    them."""
    for line in text.splitlines():
        key, _, value = line.partition(":")
        if key.strip() == name:
            return value.strip()
    return ""


def os_release():
    values = {}
    for line in read("/etc/os-release").splitlines():
        key, _, value = line.partition("=")
        values[key] = value.strip('"')
    return values.get("PRETTY_NAME", "unknown")


def machine():
    cpuinfo = read("/proc/cpuinfo")
    # x86 names its processor "model name"; Arm, "Model" (the board) at most.
    processor = field(cpuinfo, "model name") or field(cpuinfo, "Model") or platform.processor()
    memory = field(read("/proc/meminfo"), "MemTotal").split()
    memory = f"{int(memory[0]) / 1048576:.1f} GiB" if memory else "unknown"
    commit = output("git", "describe", "--always", "--dirty=, with changes not committed")
    load = " ".join(read("/proc/loadavg").split()[:3]) or "unknown"
    now = datetime.datetime.now(datetime.timezone.utc)
    arch = output("dpkg", "--print-architecture") or platform.machine()
    rows = [
        ("Measured", now.strftime("%Y-%m-%d %H:%M UTC")),
        ("Source", f"commit {commit}" if commit else "not a git checkout"),
        ("System", f"{os_release()}, {read('/etc/debian_version').strip() or '?'}, {arch}"),
        ("Kernel", f"{platform.system()} {platform.release()}"),
        ("Processor", f"{processor or 'unknown'}, {os.cpu_count()} logical processors"),
        ("Memory", memory),
        ("Load average (1, 5, 15 min) at the end", load),
    ]
    lines = ["## Where and when", "", "| | |", "|---|---|"]
    lines += [f"| {name} | {value} |" for name, value in rows]
    lines += ["", "## Versions", "", "| | Debian package |", "|---|---|"]
    lines += [f"| {what} | {package_version(names, arch)} |" for what, names in VERSIONS]
    return "\n".join(lines) + "\n"


def part(argument):
    path, _, heading = argument.partition(":")
    with open(path) as f:
        text = f.read().strip("\n")
    if not text.strip():
        sys.exit(f"figures.py: {path} holds no figures")
    if not text.lstrip().startswith("#"):
        text = f"## {heading or os.path.basename(path)}\n\n{text}"
    return text + "\n"


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip())
    out = sys.argv[1]
    parts = [part(argument) for argument in sys.argv[2:]]
    page = "\n".join([INTRO, machine(), *parts])
    # Whole or not at all: an interrupted run leaves the last page.
    with open(out + ".new", "w") as f:
        f.write(page)
    os.replace(out + ".new", out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
