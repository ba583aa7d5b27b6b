"""What the shell reads once the program is done with its terminal: what it
would have read had the program never read the terminal. Only keys go back,
never a reply to the box's questions nor a click; what a Ctrl+C flushes
stays flushed; the waits are bounded by the clock, whatever comes; and the
box stops for the terminal in the background, as vim does.

Each case runs on the tests' own terminal that answers late, as across a
slow link (tests/harness/answering.py), with the modes of a real terminal
(a Ctrl+C flushes what waits to be read), under a shell that reads what is
left for its next program; and each is ended by Ctrl+C and by SIGTERM."""

import os
import re
import signal
import termios
import time
import unittest

from harness.answering import CURSOR_TO, SEQUENCE, AnsweringTerminal
from harness.matrix import Record
from harness.program import MERONG, button
from harness.sanitizers import setUpModule, tearDownModule  # noqa: F401 (sanitizer reports)
from harness.scenario import TAUNT

ENV = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8",
       # A sanitized build's options: where its reports go.
       **{k: v for k, v in os.environ.items() if k in ("ASAN_OPTIONS", "UBSAN_OPTIONS")}}
ENDS = {
    "Ctrl+C": (lambda term: term.send(b"\x03"), signal.SIGINT),
    "SIGTERM": (lambda term: os.kill(term.pid, signal.SIGTERM), signal.SIGTERM),
}
WAITED = 1.5  # how long the program waits for replies, from its question
LEAVE = b"\x1b[?1049l"  # the box's screen left


def boxes(term):
    """How many boxes have been drawn."""
    return term.output().count(button().encode())


def wait_boxes(term, n, timeout=15):
    term.wait(f"{n} boxes", lambda: boxes(term) >= n, timeout=timeout)


def where_drawn(term, text):
    """The cell (row, column, from 0) where text was last drawn."""
    data = term.output()
    at = data.rindex(text.encode())
    move = list(CURSOR_TO.finditer(data, 0, at))[-1]
    before = SEQUENCE.sub(b"", data[move.end():at]).decode()
    return int(move.group(1)) - 1, int(move.group(2)) - 1 + len(before)


def to_taunting(term):
    """The greeting dismissed, the stages run: the first "merong" box up."""
    wait_boxes(term, 1)
    term.send(b"\r")
    wait_boxes(term, 2)


class GivenBack(unittest.TestCase):
    """Each case: how the terminal is made, what happens before the end,
    and what the next reader of the terminal gets after each end."""

    def end(self, term, how):
        """Ends the program as said; the next reader's input."""
        send, number = ENDS[how]
        send(term)
        kind, status = term.job()
        self.assertEqual((kind, os.WIFSIGNALED(status) and os.WTERMSIG(status)),
                         ("ended", number))
        return term.left()

    def each_end(self, what, scenario, expected, **terminal):
        """Runs the scenario, then each end, on a terminal of its own; the
        next reader gets what `expected` says for the end (a dict, or the
        same for both). Noted in the tests' matrix as `what`."""
        cases = [{"case": what, "end": how} for how in ENDS]
        record = Record("given-back", re.sub(r"\W+", "-", f"{self._testMethodName}-{what}"), cases)
        for case in cases:
            how = case["end"]
            with self.subTest(end=how):
                options = dict(dict(delay=0.3, noflsh=False), **terminal)
                with AnsweringTerminal([MERONG], ENV, **options) as term:
                    scenario(term)
                    want = expected[how] if isinstance(expected, dict) else expected
                    if callable(want):
                        want = want(term)
                    self.assertEqual(self.end(term, how), want)
                record.held(case, f"the shell reads {want.decode()!r}" if want
                            else "the shell reads nothing of it")

    def test_two_escs_in_one_write_are_two_escs(self):
        # At a "merong" box: two boxes go, and nothing is left pending.
        def scenario(term):
            to_taunting(term)
            shown = boxes(term)
            term.send(b"\x1b\x1b")
            wait_boxes(term, shown + 2)
            term.pump(0.3)
            self.assertEqual(boxes(term), shown + 2)

        self.each_end("two Escs in one write at a box: two boxes go", scenario, b"")

    def test_typed_in_the_last_stage(self):
        # A command typed while the program colours its console is the
        # shell's after a kill, and flushed by a Ctrl+C, as the terminal
        # flushes what was typed before it.
        def scenario(term):
            wait_boxes(term, 1)
            term.send(b"\r")
            term.wait("stage 3", lambda: term.output().count(TAUNT.encode()) == 3, timeout=10)
            term.send(b"echo s3\r")
            wait_boxes(term, 2)
            term.pump(0.2)

        self.each_end("\"echo s3\" and Enter typed in the last stage", scenario, {
            "Ctrl+C": b"",
            "SIGTERM": lambda term: b"echo s3\n" if term.typed_ahead_allowed() else b"",
        })

    def test_shrunk_while_replies_are_owed(self):
        # Ended while the replies are on their way, as the terminal shrinks:
        # it answers with the row its cursor can reach now, and reports that
        # match no question are replies all the same.
        def scenario(term):
            wait_boxes(term, 1)
            term.resize(80, 8)

        self.each_end("shrunk to 8 rows while replies 0.6 s late are owed", scenario, b"",
                      delay=0.6)

    def test_reports_twice_and_out_of_order(self):
        # Ended while the replies are on their way, from a terminal that
        # sends each report twice, or its replies in reverse order.
        for options in ({"twice": True}, {"reverse": True}):
            with self.subTest(**options):
                what = "each report twice" if "twice" in options else "the replies in reverse"
                self.each_end(what, lambda term: wait_boxes(term, 1), b"", **options)

    def test_a_second_click_after_the_box_went(self):
        # A double click on OK over a slow link: the second click's report
        # comes after the box is gone, before the terminal has seen that
        # clicks are no longer wanted.
        def scenario(term):
            wait_boxes(term, 1)
            term.wait("every reply", term.answered)
            row, column = where_drawn(term, button())
            term.click(row, column + 1)
            term.wait("the box gone", lambda: LEAVE in term.output())
            term.click(row, column + 1)
            term.wait("stage 1", lambda: TAUNT.encode() in term.output())
            term.wait("every reply", term.answered)
            term.pump(0.3)

        self.each_end("a second click on OK after the box went", scenario, b"")

    def test_replies_later_than_they_are_waited_for(self):
        # 1.7 s late: past the wait, a reply may reach the shell at once,
        # but is never kept and handed over later, with the keys.
        def scenario(term):
            wait_boxes(term, 1)
            term.send(b"\r")
            wait_boxes(term, 2)
            term.pump(0.2)

        self.each_end("replies 1.7 s late, the greeting dismissed at once", scenario, b"",
                      delay=1.7)

    def test_a_paste_that_looks_like_a_reply(self):
        # Device attributes typed before the real replies: they end nothing,
        # and go nowhere.
        def scenario(term):
            wait_boxes(term, 1)
            term.send(b"\x1b[?1;2c")
            term.wait("the paste read", lambda: term.unread() == 0)

        self.each_end("device attributes pasted before the replies", scenario, b"", delay=0.6)

    def test_keys_without_pause_hold_no_end_up(self):
        # A terminal that never answers, then keys without pause from the
        # end on: the program ends within the time the replies are waited
        # for, and only keys reach the shell.
        what = "keys without pause from the end on, a terminal that never answers"
        cases = [{"case": what, "end": how} for how in ENDS]
        record = Record("given-back", self._testMethodName, cases)
        for case in cases:
            how = case["end"]
            with self.subTest(end=how), \
                    AnsweringTerminal([MERONG], ENV, None, noflsh=False) as term:
                wait_boxes(term, 1)
                sent = time.monotonic()
                ENDS[how][0](term)
                term.flood()
                try:
                    term.job(timeout=5)
                finally:
                    term.flood(b"")
                ended = time.monotonic()
                self.assertLess(ended - sent, WAITED + 0.1)
                self.assertGreater(term.flood_sent, 0)
                left = term.left()
                self.assertEqual(left.strip(b"a"), b"", left[:64])
            record.held(case, f"ended {ended - sent:.1f} s after it; the shell reads keys alone")

    def test_stopped_from_outside_then_bg(self):
        # kill -STOP, then bg: the box stops again as soon as it wants the
        # terminal, and writes nothing to it from the background; fg brings
        # it back.
        def scenario(term):
            wait_boxes(term, 1)
            term.wait("every reply", term.answered)
            term.pump(0.2)
            os.kill(term.pid, signal.SIGSTOP)
            self.assertEqual(term.job(), ("stopped", signal.SIGSTOP))
            written = len(term.output())
            term.bg()
            kind, number = term.job()
            self.assertEqual(kind, "stopped")
            self.assertIn(number, (signal.SIGTTIN, signal.SIGTTOU))
            term.pump(0.3)
            self.assertEqual(term.output()[written:], b"")
            term.fg()
            wait_boxes(term, 2)

        self.each_end("kill -STOP, bg (stopped again, nothing written), fg", scenario, b"")

    def test_started_in_the_background_with_stops_blocked(self):
        # SIGTTOU blocked by whoever started it, in the background: it waits
        # for the foreground without using the processor, and leaves alone
        # the modes of the program that has the terminal.
        def scenario(term):
            term.pump(0.2)
            modes = term.modes()
            modes[3] &= ~(termios.ECHO | termios.ICANON)  # an editor's, say
            set_modes(term, modes)
            cpu = term.cpu_seconds()
            term.pump(1.0)
            self.assertLess(term.cpu_seconds() - cpu, 0.05)
            self.assertEqual(term.modes()[:4], modes[:4])
            self.assertEqual(term.output(), b"")
            term.fg()
            wait_boxes(term, 1)

        self.each_end("started in the background, SIGTTOU blocked (no processor, modes "
                      "untouched), fg", scenario, b"", background=True, blocked={signal.SIGTTOU})

    def test_the_button_on_the_smallest_terminals(self):
        # Where the frame does not fit, the box shrinks to what fits; its
        # button is drawn whole, and a click on it dismisses the box.
        for cols, rows in ((10, 3), (20, 5), (80, 1)):
            def scenario(term):
                wait_boxes(term, 1)
                term.wait("every reply", term.answered)
                term.pump(0.2)
                drawn = term.output().decode()
                self.assertEqual(drawn.count("┌"), drawn.count("┘"), "a frame cut short")
                row, column = where_drawn(term, button())
                self.assertLess(row, rows)
                self.assertLessEqual(column + len(button()), cols)
                term.click(row, column)
                term.wait("stage 1", lambda: TAUNT.encode() in term.output())

            with self.subTest(size=f"{cols}x{rows}"):
                self.each_end(f"{cols}x{rows}: the OK button whole, and clicked", scenario, b"",
                              cols=cols, rows=rows)


def set_modes(term, modes):
    fd = os.open(term.slave, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        termios.tcsetattr(fd, termios.TCSANOW, modes)
    finally:
        os.close(fd)

if __name__ == "__main__":
    unittest.main()
