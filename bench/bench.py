#!/usr/bin/env python3
"""How fast the program shows its boxes, and what it costs, beside what a
user would reach for instead to show a message box: the real binaries on a
pseudo-terminal (boxes on the terminal), on an X server (boxes as windows),
and merong.exe under Wine. Each figure is the median of a few runs, taken
in rounds (one run of each program a round), so that a burst of load on
this shared machine does not fall on one column.

Its tables go to standard output as Markdown (bench/figures.py puts them
in docs/figures.md), what it is doing to standard error.

    bench.py BUILD_DIR WINDOWS_BUILD_DIR [--runs N] [terminal|desktop|wine ...]
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import textwrap
import time

from harness.bare_pty import ENV, PtyRun
from harness.boxes import DesktopBoxes, TerminalBoxes
from harness.program import make_locale
from harness.xserver import Xvfb

# The greeting as the program shows it in an English locale (code page
# 1252): what the other programs are given to show.
GREETING = "´ç½ÅÀº..."
LEAVE = b"\x1b[?1049l"


def rounds(columns, runs):
    """Runs each column's measure() once a round, `runs` rounds; the median
    of each figure, by column."""
    figures = {name: {} for name in columns}
    for _ in range(runs):
        for name, measure in columns.items():
            for key, value in measure().items():
                figures[name].setdefault(key, []).append(value)
    return {name: {key: statistics.median(values) for key, values in f.items()}
            for name, f in figures.items()}


def terminal_box(argv, env, answers=True, sequence=False):
    """One run on an 80x24 pseudo-terminal (that answers where its cursor is,
    as terminals do, at once or `answers` seconds late, or never does): exec to the box drawn (its last byte
    out), peak memory then, and the bytes written for it, up to the terminal
    given back once it is dismissed with Enter. With `sequence`, merong's
    sequence after it too."""
    run = PtyRun(argv, env, answers=answers)
    try:
        drawn = run.quiet()
        figures = {"first": (drawn - run.start) * 1000, "rss": run.peak_rss_mib()}
        dismissed = time.monotonic()
        run.send_bytes(b"\r")
        if argv[0].endswith("merong"):
            start = len(run.output())
            while run.output().find(LEAVE, start) < 0:
                run.pump(1)
            # The way back: up to the console's colours after the main screen.
            figures["bytes"] = run.output().find(LEAVE, start) + len(LEAVE) + len(b"\x1b[0m")
        else:
            run.wait()
            figures["bytes"] = len(run.output())
        if sequence:
            boxes = TerminalBoxes(run)
            figures["stages"] = (boxes.wait(2) - dismissed) * 1000
            figures["cpu"] = run.cpu_ms()
            nexts = []
            for n in range(3, 13):
                moment = boxes.dismiss()
                nexts.append((boxes.wait(n) - moment) * 1000)
            figures["next"] = statistics.median(nexts)
            with open(f"/proc/{run.pid}/maps") as maps:
                figures["gtk"] = any("libgtk-3" in line for line in maps)
        return figures
    finally:
        run.end()


def ended_by_ctrl_c(argv, env, answers=True):
    """Ctrl+C typed as soon as the first box is shown, before any reply can
    have come: to the process ended (a terminal that owes replies is waited
    for, that long at most)."""
    run = PtyRun(argv, env, answers=answers)
    try:
        run.quiet()
        typed = time.monotonic()
        run.send_bytes(b"\x03")
        run.wait()
        return {"ended": (time.monotonic() - typed) * 1000}
    finally:
        run.end()


def floor():
    """exec to the first output of printf."""
    run = PtyRun(["/usr/bin/printf", "\\033[?1049h"], {})
    try:
        return {"first": (run.quiet() - run.start) * 1000}
    finally:
        run.end()


def window(x, argv, env, taunts=0, stages=False):
    """One run with boxes as windows on the X server x: exec to the first
    window mapped, peak memory then; dismissal to the next window, for a
    program that shows more than one."""
    run = PtyRun(argv, env)
    boxes = DesktopBoxes(x, run)
    try:
        figures = {"first": (boxes.wait(1) - run.start) * 1000, "rss": run.peak_rss_mib()}
        count = 1
        if stages:
            moment = boxes.dismiss()
            figures["stages"] = (boxes.wait(2) - moment) * 1000
            figures["cpu"] = run.cpu_ms()
            count = 2
        nexts = []
        for n in range(count + 1, count + 1 + taunts):
            moment = boxes.dismiss()
            nexts.append((boxes.wait(n) - moment) * 1000)
        if nexts:
            figures["next"] = statistics.median(nexts)
        return figures
    finally:
        run.end()
        boxes.close()


FIGURES = [
    ("first", "exec -> first box shown", "ms"),
    ("stages", "greeting dismissed -> first \"merong\" box", "ms"),
    ("next", "dismissal -> next box", "ms"),
    ("cpu", "CPU time up to the first \"merong\" box", "ms"),
    ("ended", "box shown -> ended by Ctrl+C", "ms"),
    ("rss", "peak RSS", "MiB"),
    ("bytes", "bytes written for one box", "B"),
]


def goal_text(goal, unit):
    """A figure's goal as the table says it: "<= 6005 ms", "<= 0.75x
    whiptail, dialog"."""
    parts = []
    for limit, against in goal:
        if against and parts and parts[-1][0] == limit and parts[-1][1]:
            parts[-1][1].append(against)
        else:
            parts.append([limit, [against] if against else []])
    return "; ".join(f"<= {limit:g}x {', '.join(against)}" if against else f"<= {limit:g} {unit}"
                     for limit, against in parts)


def missed(goal, figures, by_heading, key, unit):
    """Whether merong's figure misses any part of its goal, as the table
    shows the figures (rounded as there)."""
    value = figures.get(key)
    if value is None:
        return False
    shown = (lambda x: round(x)) if unit == "B" else (lambda x: round(x, 2))
    for limit, against in goal:
        if against:
            other = by_heading[against].get(key)
            if other and round(value / other, 2) > limit:
                return True
        elif shown(value) > limit:
            return True
    return False


def table(columns, goals=None, ratios=()):
    """A Markdown table. columns: (heading, figures) pairs, merong's first;
    goals: figure -> [(limit, column or None)], each merong's figure at most
    `limit` times that column's, or at most `limit` in the figure's own unit,
    and a goal missed is marked; ratios: (heading, numerator column,
    denominator column), each a column of its own (x, the first's figure
    over the second's)."""
    goals = goals or {}
    by_heading = dict(columns)
    headings = [h for h, _ in columns] + [h for h, _, _ in ratios]
    print("| figure" + " " * 37 + "".join(f" | {h:>14}" for h in headings) + " | goal |")
    print("|" + "-" * 44 + "".join("|" + "-" * 16 for _ in headings) + "|------|")
    for key, label, unit in FIGURES:
        if not any(key in figures for _, figures in columns):
            continue
        cells = ""
        for _, figures in columns:
            value = figures.get(key)
            if value is None:
                cells += f" | {'':>14}"
                continue
            number = f"{value:.0f}" if unit == "B" else f"{value:.2f}"
            cells += f" | {number:>10} {unit:3}"
        for _, top, bottom in ratios:
            a, b = by_heading[top].get(key), by_heading[bottom].get(key)
            cells += f" | {a / b:>13.2f}x" if a is not None and b else f" | {'':>14}"
        goal = goals.get(key)
        text = ""
        if goal:
            text = goal_text(goal, unit)
            if missed(goal, columns[0][1], by_heading, key, unit):
                text += " **missed**"
        print(f"| {label:43}{cells} | {text} |")


def section(heading, what, runs):
    """A section's heading, and what its columns are."""
    print(f"\n## {heading}\n")
    taken = ("one run" if runs == 1 else
             f"the median of {runs} runs, taken in rounds (one run of each column a round)")
    print(textwrap.fill(f"{what} Each figure is {taken}; a ratio is merong's figure over "
                        "the other column's.", 78) + "\n")


def progress(text):
    print(f"bench: {text}", file=sys.stderr, flush=True)


def terminal(merong, env, runs):
    box = [GREETING, "8", "24"]
    progress("the terminal program")
    figures = rounds({
        "merong": lambda: {**terminal_box([merong], env, sequence=True),
                           **ended_by_ctrl_c([merong], env)},
        "late (0.6 s)": lambda: {**terminal_box([merong], env, answers=0.6, sequence=True),
                                 **ended_by_ctrl_c([merong], env, answers=0.6)},
        "never answers": lambda: {**terminal_box([merong], env, answers=False, sequence=True),
                                  **ended_by_ctrl_c([merong], env, answers=False)},
        "no entry": lambda: terminal_box([merong], dict(env, TERM="merong-no-such-terminal")),
        "whiptail": lambda: terminal_box(["/usr/bin/whiptail", "--title", "Hello", "--msgbox", *box],
                                         env),
        "dialog": lambda: terminal_box(["/usr/bin/dialog", "--title", "Hello", "--msgbox", *box],
                                       env),
        "printf": floor,
    }, runs)
    section("The terminal program",
            "On an 80x24 pseudo-terminal, `TERM=xterm-256color`, an English UTF-8 locale, no "
            "display. *late*: a terminal that answers the box's questions 0.6 s late, as across "
            "a slow link; *never answers*: one that does not say where its cursor is; *no "
            "entry*: a `TERM` that terminfo does not know; whiptail and dialog: `--msgbox` with "
            "the same text; printf: exec to its first output. \"Shown\" is the box's last byte "
            "out; the bytes run up to the terminal given back once the box is dismissed.", runs)
    table([(name, figures[name]) for name in figures],
          {"first": [(1.15, "printf"), (0.75, "whiptail"), (0.75, "dialog")],
           "stages": [(6005, None)], "next": [(2, None)], "ended": [(1600, None)],
           "rss": [(0.75, "whiptail"), (0.75, "dialog")],
           "bytes": [(0.75, "whiptail"), (0.75, "dialog")]},
          [("/ printf", "merong", "printf"), ("/ whiptail", "merong", "whiptail"),
           ("/ dialog", "merong", "dialog")])
    print(f"\nGTK loaded by the terminal program: {'yes' if figures['merong']['gtk'] else 'no'}.")


def desktop(x, build, merong, xenv, runs):
    text = ["--title=Hello", f"--text={GREETING}"]
    progress("boxes as windows")
    figures = rounds({
        "merong": lambda: window(x, [merong], xenv, taunts=5, stages=True),
        # GTK in a locale the C library can load, as ours runs it.
        "bare GTK": lambda: window(x, [os.path.join(build, "bare-dialog")], xenv, taunts=5),
        "zenity": lambda: window(x, ["/usr/bin/zenity", "--info", *text], xenv),
        "yad": lambda: window(x, ["/usr/bin/yad", *text, "--button=OK"], xenv),
        "xmessage": lambda: window(x, ["/usr/bin/xmessage", "-title", "Hello", GREETING], xenv),
    }, runs)
    section("Boxes as windows",
            "On Xvfb. *bare GTK*: a program that shows the same dialogs and nothing else; "
            "zenity `--info`, yad and xmessage show the same text.", runs)
    table([(name, figures[name]) for name in figures],
          {"first": [(1.05, "bare GTK")], "stages": [(6005, None)], "next": [(30, None)]},
          [("/ bare GTK", "merong", "bare GTK"), ("/ zenity", "merong", "zenity"),
           ("/ yad", "merong", "yad")])


def wine(x, windows, xenv, runs):
    os.environ["MERONG_WINDOWS"] = windows  # where the prefix's own programs are
    from harness.wine import WinePrefix

    prefix = WinePrefix(x.display)
    try:
        wenv = dict(xenv, **prefix.vars)
        exe_argv = ["/usr/bin/wine", os.path.join(windows, "merong.exe")]
        bare_argv = ["/usr/bin/wine", os.path.join(windows, "bare-msgbox.exe")]
        # Without a window manager, Wine waits for one to withdraw each box
        # it closes: a few boxes are enough.
        progress("merong.exe under Wine, no window manager")
        no_wm = rounds({
            "Wine, no WM": lambda: window(x, exe_argv, wenv, taunts=3, stages=True),
            "bare, no WM": lambda: window(x, bare_argv, wenv, taunts=3),
        }, runs)
        # As on a Windows desktop: a window manager that frames the boxes.
        progress("merong.exe under Wine, openbox")
        with x.window_manager():
            wm = rounds({
                "Wine, openbox": lambda: window(x, exe_argv, wenv, taunts=10, stages=True),
                "bare, openbox": lambda: window(x, bare_argv, wenv, taunts=10),
            }, runs)
    finally:
        prefix.close()
    section("merong.exe under Wine",
            "Boxes on Xvfb, Wine's server and desktop up, with a window manager (openbox), as on "
            "a Windows desktop, and with none. *bare*: a Win32 program that shows the same "
            "boxes and nothing else. Without a window manager, Wine keeps each box it closes "
            "on screen until a manager would have marked it withdrawn, and `MessageBoxA` "
            "returns only then, for any program: that is the wait in the last columns.", runs)
    table([(name, wm[name]) for name in wm] + [(name, no_wm[name]) for name in no_wm], {},
          [("/ bare", "Wine, openbox", "bare, openbox")])


PARTS = ("terminal", "desktop", "wine")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build of the program (build/release)")
    parser.add_argument("windows", help="the Windows build, with its tests' programs")
    parser.add_argument("--runs", type=int, default=7, help="rounds for each figure")
    parser.add_argument("parts", nargs="*", metavar="PART",
                        help=f"what to measure: {', '.join(PARTS)} (all of them)")
    args = parser.parse_intermixed_args()
    args.parts = args.parts or list(PARTS)
    for part in args.parts:
        if part not in PARTS:
            parser.error(f"no such part: {part} (choose from {', '.join(PARTS)})")
    build = os.path.abspath(args.build)
    windows = os.path.abspath(args.windows)
    merong = os.path.join(build, "games", "merong")
    locales = tempfile.mkdtemp(prefix="merong-bench-")
    try:
        # An English UTF-8 locale, made for the benchmark: every program
        # here draws for it.
        make_locale(locales, "en_US.UTF-8", "en_US", "UTF-8")
        env = dict(ENV, LANG="en_US.UTF-8", LOCPATH=locales)
        if "terminal" in args.parts:
            terminal(merong, env, args.runs)
        if "desktop" in args.parts or "wine" in args.parts:
            with Xvfb() as x:
                xenv = dict(env, **x.env())
                if "desktop" in args.parts:
                    desktop(x, build, merong, xenv, args.runs)
                if "wine" in args.parts:
                    wine(x, windows, xenv, args.runs)
    finally:
        shutil.rmtree(locales, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
