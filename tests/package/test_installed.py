"""The installed program, as a user starts it from the PATH, on a terminal
of its own (tmux): the greeting, a dismissal, the three stages, a "merong"
box, then Ctrl+C, and the terminal as it was found. Run by the package's
autopkgtest on /usr/games/merong, and on the cross-built programs under
qemu-user (test_cross); MERONG names another program."""

import os
import shutil
import signal
import tempfile
import unittest

from harness.boxes import TerminalBoxes
from harness.program import GREETING_UTF8, make_locale
from harness.scenario import run_to_taunting
from harness.tmux import Tmux


def scenario(test, command, env=None):
    """The whole scenario on `command` (a shell command line), in Korean with
    a locale of the test's own."""
    locales = tempfile.mkdtemp(prefix="merong-locales-")
    test.addCleanup(shutil.rmtree, locales)
    make_locale(locales, "ko_KR.UTF-8", "ko_KR", "UTF-8")
    env = dict(env or {}, LANG="ko_KR.UTF-8", LOCPATH=locales, TERM="xterm-256color")
    with Tmux(command, env=env) as term:
        run_to_taunting(test, term, TerminalBoxes(term), GREETING_UTF8["ko"])
        term.end_by("C-c")
        test.assertEqual(term.wait_exit(), 128 + signal.SIGINT)
        test.assertEqual(term.file("after"), term.stty_before)
        test.assertEqual(term.modes(), {"alternate": False, "cursor_visible": True, "mouse": False})


class Installed(unittest.TestCase):
    def test_from_the_path(self):
        merong = os.environ.get("MERONG", "/usr/games/merong")
        scenario(self, "merong", {"PATH": f"{os.path.dirname(merong)}:/usr/bin:/bin"})


if __name__ == "__main__":
    unittest.main()
