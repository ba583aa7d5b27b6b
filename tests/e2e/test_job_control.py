"""The terminal box through a shell's job control: stopped and continued as
a user does it, and from outside."""

import os
import signal
import time
import unittest

from harness.boxes import TerminalBoxes
from harness.matrix import Record
from harness.program import GREETING_UTF8
from harness.sanitizers import setUpModule, tearDownModule  # noqa: F401 (sanitizer reports)
from harness.scenario import TAUNT
from harness.tmux import in_bash
from harness.wait import wait_for

KOREAN = {"LANG": "ko_KR.UTF-8"}


class JobControl(unittest.TestCase):
    """In an interactive bash, as a user stops and continues it."""

    def bash(self):
        term = in_bash(KOREAN)
        try:
            TerminalBoxes(term).wait(1, GREETING_UTF8["ko"])
        except BaseException:
            term.close()
            raise
        return term

    def stopped(self, term):
        with open(f"/proc/{term.pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "T"

    def released(self, term):
        """The terminal is the shell's: main screen, cursor, no mouse."""
        return term.modes() == {"alternate": False, "cursor_visible": True, "mouse": False}

    def test_ctrl_z_bg_a_command_then_fg(self):
        case = {"terminal": "bash in tmux: Ctrl+Z, bg, a command, fg"}
        record = Record("terminals", "job-control-bg", [case])
        with self.bash() as term:
            term.send("C-z")
            wait_for("the job stopped", lambda: "Stopped" in term.screen().all_text()
                     and self.released(term))
            # Continued in the background, it does not take the terminal: it
            # stops again at once, as anything that would use it there does,
            # and the shell has it all.
            term.send("bg", "Enter")
            time.sleep(0.5)
            self.assertTrue(self.released(term))
            term.send("echo typed at the prompt", "Enter")
            wait_for("the command's output",
                     lambda: term.screen().all_text().count("typed at the prompt") >= 2)
            wait_for("the job stopped again", lambda: self.stopped(term)
                     and term.screen().all_text().count("Stopped") >= 2)
            self.assertTrue(self.released(term))
            term.send("fg", "Enter")
            wait_for("the box again", lambda: term.modes()["alternate"]
                     and term.screen().find(GREETING_UTF8["ko"]))
            term.send("Enter")
            wait_for("stage 1", lambda: term.screen().find(TAUNT) and not term.modes()["alternate"])
        record.held(case, "terminal given back on the stop; stopped again in the background, "
                          "the shell's all the while; the box back with fg")

    def test_stopped_from_outside_then_fg(self):
        case = {"terminal": "bash in tmux: kill -STOP, fg"}
        record = Record("terminals", "job-control-stop", [case])
        with self.bash() as term:
            os.kill(term.pid, signal.SIGSTOP)
            wait_for("the job stopped", lambda: "Stopped" in term.screen().all_text())
            term.send("fg", "Enter")
            # Drawn again, in the box's own modes: keys are read one by one
            # and not echoed.
            wait_for("the box again", lambda: term.modes()["alternate"]
                     and term.screen().find(GREETING_UTF8["ko"]))
            time.sleep(0.3)
            term.send("Enter")
            wait_for("stage 1", lambda: term.screen().find(TAUNT) and not term.modes()["alternate"])
        record.held(case, "the box drawn again, in its own modes, with fg")

    def test_ctrl_z_gives_the_terminal_back_and_fg_brings_the_box_back(self):
        with in_bash(KOREAN) as term:
            boxes = TerminalBoxes(term)
            boxes.wait(1, GREETING_UTF8["ko"])
            term.send("C-z")
            wait_for("the shell's job report", lambda: term.screen().find("Stopped")
                     and not term.modes()["alternate"])
            self.assertTrue(term.modes()["cursor_visible"])
            term.send("fg", "Enter")
            wait_for("the box again", lambda: term.modes()["alternate"]
                     and term.screen().find(GREETING_UTF8["ko"]))
            boxes.dismiss("Enter")
            wait_for("stage 1", lambda: term.screen().find("merong ddddd"))


if __name__ == "__main__":
    unittest.main()
