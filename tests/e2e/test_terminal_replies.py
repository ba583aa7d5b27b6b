"""The terminal's replies to the box's questions, on a terminal that answers
late, as one across a slow link does: whatever ends or stops the box, and
whenever the replies come within their time, none is echoed and none is
left for the shell; a reply is never taken for a key, nor a key for a
reply; and nothing typed meanwhile is lost."""

import os
import shutil
import signal
import tempfile
import time
import unittest

from harness.answering import XTERM_ATTRIBUTES, AnsweringTerminal
from harness.matrix import Record
from harness.parallel import each
from harness.program import GREETING_UTF8, MERONG, button, pause_env
from harness.sanitizers import setUpModule, tearDownModule  # noqa: F401 (sanitizer reports)
from harness.scenario import TAUNT

ENV = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8",
       # A sanitized build's options: where its reports go.
       **{k: v for k, v in os.environ.items() if k in ("ASAN_OPTIONS", "UBSAN_OPTIONS")}}
PAUSE_LIBRARY = os.environ.get("MERONG_PAUSE_LIBRARY", "")
DELAYS = (0.05, 0.3, 0.6, 0.9, 1.0, 1.2)
WAITED = 1.5  # how long the program waits for replies, from its question
ATTEMPTS = 8  # runs of a case, until one where this side answered in time
# How each ends or stops the first box, early in its life.
ENDS = {
    "Enter": lambda t: t.send(b"\r"),
    "Ctrl+C": lambda t: t.send(b"\x03"),
    "Ctrl+Z": lambda t: t.send(b"\x1a"),
    "SIGTERM": lambda t: os.kill(t.pid, signal.SIGTERM),
}


def drawn(term):
    return button().encode() in term.output()


def ended_by(term, number):
    kind, status = term.job()
    return kind == "ended" and os.WIFSIGNALED(status) and os.WTERMSIG(status) == number


def tried(test, once):
    """The first of up to ATTEMPTS runs where this side answered in time to
    say anything (once() returns None where it did not)."""
    # This side is late now and then on a busy machine (a tenth of a second
    # and more, one run in six at 0.9 s beside eight other tests), whatever
    # its priority: tried again.
    for _ in range(ATTEMPTS):
        seen = once()
        if seen is not None:
            return seen
    test.fail(f"this side could not answer in time, {ATTEMPTS} times")


def paused_at(test, moment):
    """A folder of the pause library's, removed after the test, and the
    environment that holds the program at the moment."""
    if not PAUSE_LIBRARY:
        test.skipTest("MERONG_PAUSE_LIBRARY not set")
    folder = tempfile.mkdtemp(prefix="merong-pause-")
    test.addCleanup(shutil.rmtree, folder)
    return folder, dict(ENV, **pause_env(moment, folder))


class LateReplies(unittest.TestCase):
    def nothing_for_the_shell(self, term):
        """Nothing of the replies echoed, nor left for the next program."""
        self.assertEqual(term.left(), b"")
        self.assertEqual(term.echoed(), [])

    def test_no_reply_reaches_the_shell_whatever_ends_the_box(self):
        cases = [{"delay": d, "end": e} for e in ENDS for d in DELAYS]
        record = Record("terminals", "late-replies",
                        [{"terminal": "a terminal answering 0.05 to 1.2 s late"}])

        def once(case):
            """What was left and echoed, or None where this side did not
            answer in time to say."""
            # Each reply timed from when the program asked, as it times it.
            folder, env = paused_at(self, "asks")
            with AnsweringTerminal([MERONG], env, case["delay"], asked=folder) as term:
                term.wait("the greeting", lambda: drawn(term))
                term.pump(0.05)
                ENDS[case["end"]](term)
                if case["end"] == "Enter":
                    # The taunt at once, whenever the replies come.
                    term.wait("stage 1", lambda: TAUNT.encode() in term.output(), timeout=0.5)
                    term.wait("every reply", term.answered)
                    term.pump(0.2)
                    os.kill(term.pid, signal.SIGTERM)
                kind, how = term.job()
                self.assertEqual(kind, "stopped" if case["end"] == "Ctrl+Z" else "ended")
                left, echoed = term.left(), term.echoed()
                # Each reply within the time it is waited for, from when the
                # program began to ask (1.2 s late leaves 0.3 s): else a busy
                # machine held this side, or may have held the reply on its
                # way, and the run says nothing.
                return (left, echoed) if term.in_time(WAITED) else None

        each(self, cases, lambda case: self.assertEqual(tried(self, lambda: once(case)),
                                                        (b"", [])), workers=1)
        record.held({"terminal": "a terminal answering 0.05 to 1.2 s late"},
                    "Enter, Ctrl+C, Ctrl+Z, SIGTERM early in the first box: "
                    "no reply echoed nor left for the shell")

    def test_a_stop_while_the_box_is_drawn(self):
        # Held still before the write that draws the frame (and asks), then
        # Ctrl+Z: the stop is taken once the box waits, and the replies,
        # 0.3 s late, before the terminal goes back to the shell.
        folder, env = paused_at(self, "frame")
        with AnsweringTerminal([MERONG], env, 0.3) as term:
            term.wait("the moment", lambda: os.path.exists(f"{folder}/reached"))
            term.send(b"\x1a")
            open(f"{folder}/go", "w").close()
            self.assertEqual(term.job()[0], "stopped")
            self.nothing_for_the_shell(term)

    def test_ended_as_the_questions_go_out(self):
        # Held still once the write that asks is done, then ended: the
        # replies are owed from before they are asked, and read.
        folder, env = paused_at(self, "asked")
        with AnsweringTerminal([MERONG], env, 0.3) as term:
            term.wait("the moment", lambda: os.path.exists(f"{folder}/reached"))
            os.kill(term.pid, signal.SIGTERM)
            open(f"{folder}/go", "w").close()
            self.assertTrue(ended_by(term, signal.SIGTERM))
            self.nothing_for_the_shell(term)

    def test_replies_come_in_time_are_read_however_late_they_are_looked_at(self):
        # Ended early in the first box, the program is held still as it
        # reads the first byte of the replies (0.3 s late), until its time
        # of waiting for them has passed, as a busy machine may hold it:
        # what came in time is read all the same.
        folder, env = paused_at(self, "reply-read")
        with AnsweringTerminal([MERONG], env, 0.3) as term:
            term.wait("the greeting", lambda: drawn(term))
            os.kill(term.pid, signal.SIGTERM)
            term.wait("the moment", lambda: os.path.exists(f"{folder}/reached"))
            term.wait("every reply", term.answered)
            asked = term.questions[-1]
            term.wait("the wait's end", lambda: time.monotonic() > asked + WAITED + 0.3)
            open(f"{folder}/go", "w").close()
            self.assertEqual(term.job()[0], "ended")
            self.nothing_for_the_shell(term)

    def test_a_terminal_that_never_answers_holds_nothing_up(self):
        # Ctrl+C while the questions are owed, to a terminal that never
        # answers: the program ends once their time is over, and leaves
        # nothing for the shell.
        with AnsweringTerminal([MERONG], ENV, None) as term:
            term.wait("the greeting", lambda: drawn(term))
            term.send(b"\x03")
            self.assertTrue(ended_by(term, signal.SIGINT))
            self.assertEqual(term.left(), b"")

    def test_a_reply_whose_esc_comes_early_is_no_key(self):
        # The reply's Esc 60 ms before the rest: the box stays up, and Enter
        # dismisses it.
        with AnsweringTerminal([MERONG], ENV, 0.05, split_escape=0.06) as term:
            term.wait("the greeting", lambda: drawn(term))
            term.wait("every reply", lambda: term.answered() and len(term.sent) >= 2)
            term.pump(0.3)
            self.assertNotIn(TAUNT.encode(), term.output())
            term.send(b"\r")
            term.wait("stage 1", lambda: TAUNT.encode() in term.output())


class KeysAmongReplies(unittest.TestCase):
    """Keys and replies come in one stream, read in one place: the replies
    are known whoever reads them, and nothing is read past them; a key read
    with them is not lost, and a key is never taken for an answer."""

    def test_keys_typed_after_ctrl_c_reach_the_shell(self):
        # Replies 0.6 s late; "ls" and Enter typed 50 ms after Ctrl+C, and
        # read with the replies that are waited for: given back to the
        # terminal's input, for the shell.
        def once():
            folder, env = paused_at(self, "asks")
            with AnsweringTerminal([MERONG], env, 0.6, asked=folder) as term:
                term.wait("the greeting", lambda: drawn(term))
                term.send(b"\x03")
                term.pump(0.05)
                term.send(b"ls\r")
                self.assertTrue(ended_by(term, signal.SIGINT))
                seen = term.left(), term.echoed(), term.typed_ahead_allowed()
                return seen if term.in_time(WAITED) else None

        left, echoed, allowed = tried(self, once)
        self.assertEqual(echoed, [])
        # Where the system lets no program give keys back, they are lost, as
        # they would be to a Ctrl+C that flushes.
        self.assertEqual(left, b"ls\n" if allowed else b"")

    def test_xterms_long_reply_is_known_in_the_handlers(self):
        # xterm's own device attributes reply (35 bytes), 0.3 s late, then
        # "ls" and Enter: once the reply is read, whatever ends or stops the
        # box reads nothing more, and the keys are where they were typed.
        def once(end):
            folder, env = paused_at(self, "asks")
            with AnsweringTerminal([MERONG], env, 0.3, asked=folder, attributes=XTERM_ATTRIBUTES,
                                   after_reply=b"ls\r") as term:
                term.wait("the greeting", lambda: drawn(term))
                ENDS[end](term)
                self.assertEqual(term.job()[0], "stopped" if end == "Ctrl+Z" else "ended")
                seen = term.left(), term.echoed()
                return seen if term.in_time(WAITED) else None

        each(self, [{"end": e} for e in ("Ctrl+C", "Ctrl+Z", "SIGTERM")],
             lambda case: self.assertEqual(tried(self, lambda: once(case["end"])), (b"ls\n", [])),
             workers=1)

    def test_ctrl_c_between_the_pieces_of_a_reply(self):
        # The device attributes reply's first four bytes read by the box,
        # then Ctrl+C, then the rest of it and "ls" Enter: the handler goes
        # on with the reply the box began, and reads nothing past it.
        with AnsweringTerminal([MERONG], ENV, 0.05, hold_at=4, after_reply=b"ls\r") as term:
            term.wait("the greeting", lambda: drawn(term))
            term.wait("the reply's first bytes read",
                      lambda: term.held_back and term.unread() == 0)
            term.send(b"\x03")
            term.send_rest()
            self.assertTrue(ended_by(term, signal.SIGINT))
            self.assertEqual(term.left(), b"ls\n")
            self.assertEqual(term.echoed(), [])

    def test_a_key_like_a_cursor_report_is_no_answer(self):
        # Alt+F3 ("\e[1;3R") before the reply, on a terminal 20 columns wide,
        # where the box's left edge is the screen's: its column would say the
        # terminal reads a byte a character. The box stays in UTF-8, as the
        # terminal answers.
        with AnsweringTerminal([MERONG], ENV, 0.3, cols=20) as term:
            term.wait("the greeting", lambda: drawn(term))
            term.send(b"\x1b[1;3R")
            term.wait("every reply", term.answered)
            term.pump(0.3)
            term.send(b"\r")
            term.wait("stage 1", lambda: TAUNT.encode() in term.output())
            greeting = GREETING_UTF8["en"][:3]
            self.assertNotIn(greeting.encode("latin-1"), term.output())
            self.assertIn(greeting.encode(), term.output())


class OneByteTerminal(unittest.TestCase):
    def test_no_c1_control_before_the_terminal_reads_utf8(self):
        # A terminal of one byte a character takes 0x80-0x9F as controls.
        with AnsweringTerminal([MERONG], dict(ENV, LANG="C"), 0.05, latin1=True) as term:
            term.wait("the greeting", lambda: drawn(term))
            term.wait("every reply", term.answered)
            term.pump(0.3)
            term.send(b"\r")
            term.wait("stage 1", lambda: TAUNT.encode() in term.output())
            c1 = sorted({b for b in term.output() if 0x80 <= b <= 0x9F})
            self.assertEqual(c1, [], term.output())


class BlockedSignals(unittest.TestCase):
    def test_a_signal_blocked_by_the_parent_stays_blocked_under_a_box(self):
        # SIGUSR1 blocked by whoever started the program, sent during stage
        # 1: still pending, never delivered, while the next box is up.
        with AnsweringTerminal([MERONG], ENV, 0.05, blocked={signal.SIGUSR1}) as term:
            term.wait("the greeting", lambda: drawn(term))
            term.send(b"\r")
            term.wait("stage 1", lambda: TAUNT.encode() in term.output())
            os.kill(term.pid, signal.SIGUSR1)
            shown = term.output().count(button().encode())
            term.wait("the merong box", lambda: term.output().count(button().encode()) > shown,
                      timeout=10)
            term.pump(0.5)
            self.assertNotIn(b"ended", term.reports)


if __name__ == "__main__":
    unittest.main()
