"""What the tests drive the real program with, shared by the end-to-end
tests, the package tests and the benchmark:

    program     the program under test, its greeting, locales made for a test
    wait        waiting for a condition, within a bound
    tmux        a real terminal emulator (tmux) read back cell by cell
    bare_pty    a bare pseudo-terminal, read as the program writes
    xserver     a real X server (Xvfb), and a window manager on it
    xterm       xterm on that server, seen to the pixel
    wine        a Wine prefix, and the boxes of merong.exe read through Win32
    boxes       the program's boxes, on a terminal or as windows, seen come and go
    scenario    the whole sequence as a user sees it, written once
    parallel    scenarios side by side
    matrix      what a matrix of cases tried and what held, for the README
    sanitizers  a sanitized build's reports, failing the test that saw them
"""

import os

# The tests choose the programs' locale with LANG alone. Python started in
# the C locale puts LC_CTYPE=C.UTF-8 in its own environment (PEP 538), and
# every program a test starts would take it over LANG.
for _name in ("LC_ALL", "LC_CTYPE"):
    os.environ.pop(_name, None)
