"""What the tests drive the real program with, shared by the end-to-end
tests, the package tests and the benchmark:

    program     the program under test, its greeting, locales made for a test
    wait        waiting for a condition, within a bound
    tmux        a real terminal emulator (tmux) read back cell by cell
    bare_pty    a bare pseudo-terminal, read as the program writes
    answering   a pseudo-terminal that answers late, as across a slow link,
                with a job-control shell of its own
    xserver     a real X server (Xvfb), and a window manager on it
    xterm       xterm on that server, seen to the pixel
    wine        a Wine prefix, and the boxes of merong.exe read through Win32
    boxes       the program's boxes, on a terminal or as windows, seen come and go
    scenario    the whole sequence as a user sees it, written once
    parallel    scenarios side by side
    matrix      what a matrix of cases tried and what held, for docs/tests.md
    sanitizers  a sanitized build's reports, failing the test that saw them

and pause.cpp, a library preloaded into the program that holds it still at
a chosen moment of a box's life.
"""

import os
import signal

# The tests choose the programs' locale with LANG alone. Python started in
# the C locale puts LC_CTYPE=C.UTF-8 in its own environment (PEP 538), and
# every program a test starts would take it over LANG.
for _name in ("LC_ALL", "LC_CTYPE"):
    os.environ.pop(_name, None)

# Started as a script's background job, the tests would ignore SIGINT and
# SIGQUIT, and so would every program they start, which keeps a signal it
# was started to ignore: a typed Ctrl+C would end nothing. They are the
# terminal's again, as in any shell's foreground job.
if signal.getsignal(signal.SIGINT) is signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)
if signal.getsignal(signal.SIGQUIT) is signal.SIG_IGN:
    signal.signal(signal.SIGQUIT, signal.SIG_DFL)
