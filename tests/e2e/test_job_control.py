"""The terminal box through a shell's job control: stopped and continued as
a user does it, from outside, through a program that runs it, and at the
moments where a stop is hardest to take (held still there by a preloaded
library, so that the stop lands exactly there)."""

import os
import signal
import tempfile
import termios
import unittest

from harness.boxes import TerminalBoxes
from harness.matrix import Record
from harness.program import GREETING_UTF8, pause_env, shquote
from harness.sanitizers import setUpModule, tearDownModule  # noqa: F401 (sanitizer reports)
from harness.scenario import TAUNT
from harness.tmux import in_shell
from harness.wait import wait_for

KOREAN = {"LANG": "ko_KR.UTF-8"}
LFLAG = 3


def pending(pid, number):
    """Whether the signal waits to be delivered to the process."""
    with open(f"/proc/{pid}/status") as f:
        masks = dict(line.split(":", 1) for line in f)
    return any(int(masks[name], 16) >> (number - 1) & 1 for name in ("SigPnd", "ShdPnd"))


def stopped(term):
    """The program is stopped, the shell has the terminal back and waits at
    its prompt, ready for what is typed next: what bash's job report says,
    in whatever language the shell speaks."""
    if term.state() != "T" or not term.shell_has_the_terminal():
        return False
    x, y = term.cursor()
    return x == 2 and term.screen().text(y).rstrip() == "$"


def released(term):
    """The screen is the shell's again: main screen, cursor, no mouse."""
    return term.modes() == {"alternate": False, "cursor_visible": True, "mouse": False}


def cooked(modes):
    return bool(modes[LFLAG] & termios.ICANON and modes[LFLAG] & termios.ECHO)


def box_modes(modes):
    return not modes[LFLAG] & (termios.ICANON | termios.ECHO)


def back_with_fg(term):
    """fg, and the box is drawn again, in its own modes."""
    drawn = TerminalBoxes(term).shown()
    term.send("fg", "Enter")
    wait_for("the box drawn again", lambda: TerminalBoxes(term).shown() > drawn
             and term.modes()["alternate"] and term.screen().find(GREETING_UTF8["ko"])
             and box_modes(term.tty_modes()))


def preloaded(folder, command, moments="asks"):
    """`command` with the pause library preloaded into the program, holding
    it at `moments` (tests/harness/pause.cpp), its notes in `folder`."""
    return " ".join([*(f"{k}={shquote(v)}" for k, v in pause_env(moments, folder).items()),
                     command])


def replies_read(folder):
    """Waits until the program, preloaded to note it, has read what the
    terminal owed its questions (asked once a run, as the first box comes
    up). A stop that lets the shell take the terminal before the program
    has read them (SIGSTOP; Ctrl+Z of a job that runs it through make or a
    script, which stop first) leaves them to the shell, read as typed."""
    wait_for("the terminal's replies read",
             lambda: os.path.exists(os.path.join(folder, "answered-1")))


def dismissed_and_given_back(term):
    """Enter dismisses the box, and the terminal is as the shell left it."""
    term.send("Enter")
    wait_for("stage 1", lambda: term.screen().find(TAUNT) and released(term)
             and cooked(term.tty_modes()))


class Bash(unittest.TestCase):
    """In an interactive bash, as a user stops and continues it."""

    def bash(self, command='"$MERONG"'):
        term = in_shell(KOREAN, "bash", command)
        try:
            TerminalBoxes(term).wait(1, GREETING_UTF8["ko"])
        except BaseException:
            term.close()
            raise
        return term

    def test_ctrl_z_gives_the_terminal_back_and_fg_brings_the_box_back(self):
        with self.bash() as term:
            term.send("C-z")
            wait_for("the job stopped", lambda: stopped(term) and released(term))
            back_with_fg(term)
            dismissed_and_given_back(term)

    def test_ctrl_z_bg_a_command_then_fg(self):
        case = {"terminal": "bash in tmux: Ctrl+Z, bg, a command, fg"}
        record = Record("terminals", "job-control-bg", [case])
        with self.bash() as term:
            term.send("C-z")
            wait_for("the job stopped", lambda: stopped(term) and released(term))
            # Continued in the background, it does not take the terminal: it
            # stops again at once, as anything that would use it there does,
            # and the shell has it all.
            term.send("bg", "Enter")
            term.send("echo typed at the prompt", "Enter")
            wait_for("the command's output",
                     lambda: term.screen().all_text().count("typed at the prompt") >= 2)
            wait_for("the job stopped again", lambda: stopped(term))
            self.assertTrue(released(term))
            back_with_fg(term)
            dismissed_and_given_back(term)
        record.held(case, "terminal given back on the stop; stopped again in the background, "
                          "the shell's all the while; the box back with fg")

    def test_stopped_from_outside_then_fg(self):
        # SIGSTOP cannot be caught: the box is left as it was, and bash sets
        # its own modes. With fg, the box takes the terminal again and is
        # drawn anew.
        case = {"terminal": "bash in tmux: kill -STOP, fg"}
        record = Record("terminals", "job-control-stop", [case])
        with tempfile.TemporaryDirectory() as folder, \
                self.bash(preloaded(folder, '"$MERONG"')) as term:
            replies_read(folder)
            os.kill(term.pid, signal.SIGSTOP)
            wait_for("the job stopped", lambda: stopped(term))
            back_with_fg(term)
            dismissed_and_given_back(term)
        record.held(case, "the box drawn again, in its own modes, with fg")


class StopWindows(unittest.TestCase):
    """Ctrl+Z at the moments a box takes the terminal and draws itself: the
    stop waits until the box waits, and then gives it back whole."""

    def test_ctrl_z_while_the_box_takes_or_draws_the_terminal(self):
        cases = [{"moment": "box-modes"}, {"moment": "frame"}]
        record = Record("terminals", "stop-windows",
                        [{"terminal": f"bash in tmux: Ctrl+Z {WHEN[c['moment']]}, fg"}
                         for c in cases])
        for case in cases:
            with self.subTest(**case):
                self.stop_at(case["moment"])
                record.held({"terminal": f"bash in tmux: Ctrl+Z {WHEN[case['moment']]}, fg"},
                            "stopped once the box waited; terminal given back; "
                            "the box back with fg, and given back on its dismissal")

    def stop_at(self, moment):
        with tempfile.TemporaryDirectory() as folder:
            with in_shell(KOREAN, "bash", preloaded(folder, '"$MERONG"', moment)) as term:
                wait_for("the moment", lambda: os.path.exists(os.path.join(folder, "reached")))
                term.send("C-z")
                wait_for("the stop sent", lambda: pending(term.pid, signal.SIGTSTP)
                         or term.state() == "T")
                open(os.path.join(folder, "go"), "w").close()
                wait_for("the job stopped", lambda: stopped(term) and released(term))
                back_with_fg(term)
                dismissed_and_given_back(term)


WHEN = {"box-modes": "as the box takes the terminal", "frame": "as the box is drawn"}


class Wrapped(unittest.TestCase):
    """Started by another program (make, a script): Ctrl+Z stops that one at
    once, and the shell takes the terminal back, maybe before the box has
    given it back. The box then leaves the shell's modes alone."""

    def wrapped(self, folder, how):
        if how == "make":
            with open(os.path.join(folder, "Makefile"), "w") as f:
                f.write('run:\n\t"$(MERONG)"\n')
            return f"make -s -C {shquote(folder)} run"
        with open(os.path.join(folder, "run.sh"), "w") as f:
            f.write('"$MERONG"\necho the script goes on\n')
        return f"sh {shquote(os.path.join(folder, 'run.sh'))}"

    def the_shell_edits_its_line(self, term):
        """The shell's modes (readline's: no echo of its own from the
        terminal), and a line edited at its prompt reads as typed."""
        wait_for("the shell's own modes", lambda: term.shell_has_the_terminal()
                 and box_modes(term.tty_modes()))
        self.assertTrue(released(term))

    def edit_a_line(self, term):
        """A line edited at the prompt runs as typed, shown once: no echo of
        the terminal's own beside the shell's."""
        term.send("echo ab", "Left", "X", "Enter")
        wait_for("the command's output", lambda: "aXb" in [
            line.rstrip() for line in term.screen().all_text().splitlines()])
        self.assertNotIn("^[", term.screen().all_text())
        self.assertEqual(term.screen().all_text().count("echo aXb"), 1)

    def test_the_box_leaves_the_shells_modes_alone_when_the_shell_was_first(self):
        # The shell prints its report and sets its modes before the box gives
        # the terminal back: held there by the preloaded library.
        with tempfile.TemporaryDirectory() as folder:
            command = preloaded(folder, self.wrapped(folder, "script"), "leave,asks")
            with in_shell(KOREAN, "bash", command) as term:
                TerminalBoxes(term).wait(1, GREETING_UTF8["ko"])
                replies_read(folder)
                term.send("C-z")
                wait_for("the box's way back", lambda: os.path.exists(os.path.join(folder,
                                                                                   "reached")))
                wait_for("the shell at its prompt", lambda: term.shell_has_the_terminal()
                         and box_modes(term.tty_modes()))
                open(os.path.join(folder, "go"), "w").close()
                wait_for("the job stopped", lambda: term.state() == "T")
                self.the_shell_edits_its_line(term)
                self.edit_a_line(term)

    def test_ctrl_z_and_fg_through_make_and_a_script(self):
        cases = [{"terminal": f"bash in tmux: Ctrl+Z and fg 30 times, through {how}"}
                 for how in ("make", "a script")]
        record = Record("terminals", "wrapped", cases)
        for case, how in zip(cases, ("make", "script")):
            with self.subTest(how=how), tempfile.TemporaryDirectory() as folder:
                command = preloaded(folder, self.wrapped(folder, how))
                with in_shell(KOREAN, "bash", command) as term:
                    TerminalBoxes(term).wait(1, GREETING_UTF8["ko"])
                    replies_read(folder)
                    for n in range(30):
                        term.send("C-z")
                        wait_for(f"stop {n + 1}", lambda: term.state() == "T")
                        self.the_shell_edits_its_line(term)
                        term.send("fg", "Enter")
                        wait_for(f"the box back {n + 1}", lambda: term.modes()["alternate"]
                                 and box_modes(term.tty_modes()),
                                 seen=lambda: (term.modes(), term.tty_modes()[LFLAG],
                                               term.state(), term.screen().all_text()))
                    term.send("C-z")
                    wait_for("the last stop", lambda: term.state() == "T")
                    self.the_shell_edits_its_line(term)
                    self.edit_a_line(term)
                record.held(case, "the shell's modes and line editing every time; no mouse "
                                  "reporting, no hidden cursor left")


class Dash(unittest.TestCase):
    def test_kill_stop_then_fg_typed_blind(self):
        # dash keeps the modes it finds after a stop that could not be caught:
        # the box's, with no echo, where Enter still ends a line.
        case = {"terminal": "dash in tmux: kill -STOP, fg"}
        record = Record("terminals", "dash", [case])
        with tempfile.TemporaryDirectory() as folder, \
                in_shell(KOREAN, "dash", preloaded(folder, '"$MERONG"')) as term:
            TerminalBoxes(term).wait(1, GREETING_UTF8["ko"])
            replies_read(folder)
            os.kill(term.pid, signal.SIGSTOP)
            wait_for("the job stopped", lambda: term.state() == "T"
                     and term.shell_has_the_terminal())
            drawn = TerminalBoxes(term).shown()
            term.send("fg", "Enter")
            wait_for("the box drawn again", lambda: TerminalBoxes(term).shown() > drawn
                     and term.screen().find(GREETING_UTF8["ko"]))
            dismissed_and_given_back(term)
        record.held(case, "fg read as typed; the box back, and given back on its dismissal")


if __name__ == "__main__":
    unittest.main()
