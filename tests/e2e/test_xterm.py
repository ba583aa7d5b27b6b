"""The program in xterm: each clear floods the whole window with the
stage's colour, and the boxes look as they should, whatever xterm makes of
the characters in them."""

import os
import shutil
import tempfile
import threading
import unittest

from harness.matrix import Record
from harness.program import GREETING_UTF8, HeldSleeps, button, make_locale, pause_env
from harness.wait import wait_for
from harness.xserver import Xvfb
from harness.xterm import PALETTE, Xterm


class Xterms(unittest.TestCase):
    def setUp(self):
        self.x = Xvfb()
        self.addCleanup(self.x.close)
        self.pictures = os.environ.get("MERONG_PICTURES") or tempfile.mkdtemp()
        if not os.environ.get("MERONG_PICTURES"):
            self.addCleanup(shutil.rmtree, self.pictures)

    def picture(self, name):
        return os.path.join(self.pictures, name)


class Fill(Xterms):
    def test_each_clear_floods_the_window_with_the_stages_colour(self):
        # Each clear comes once a sleep is over, and what it floods the
        # window with stays there until the test has seen it (the next
        # sleep held).
        with HeldSleeps() as sleeps, \
                Xterm(self.x, {"LANG": "ko_KR.UTF-8", "TERM": "xterm-256color", **sleeps.env}) as term:
            # The greeting over an empty console: no blue but the box's title
            # bar and button.
            wait_for("the greeting box", lambda: term.share(
                self.picture("terminal-greeting.png"), PALETTE["grey"]) > 0.01)
            self.assertLess(term.share(self.picture("terminal-greeting.png"), PALETTE["blue"]),
                            0.05)
            term.key("Return")
            for n, colour in enumerate(["blue", "green", "dark yellow"], 1):
                # The last stage's clear is followed at once by the "merong"
                # box: its picture is that box's.
                name = self.picture(f"terminal-stage{n}.png" if n < 3 else "terminal-merong.png")
                sleeps.let_go(n)
                wait_for(f"the window {colour}",
                         lambda: term.share(name, PALETTE[colour]) > 0.85, timeout=10)
            # The "merong" box over the dark yellow console.
            self.assertGreater(term.share(self.picture("terminal-merong.png"), PALETTE["grey"]),
                               0.01)


class Dump(Xterms):
    def test_the_dump_is_read_once_whole(self):
        # xterm held before it closes its dump, whose end is still unwritten:
        # the page is read once xterm has written all of it, not before.
        folder = tempfile.mkdtemp(prefix="merong-pause-")
        self.addCleanup(shutil.rmtree, folder)
        own = pause_env("page-end", folder)
        env = {"LANG": "ko_KR.UTF-8", "TERM": "xterm-256color"}
        with Xterm(self.x, env, own_env=own) as term:
            wait_for("the greeting box", lambda: term.share(
                os.path.join(self.pictures, "dump.png"), PALETTE["grey"]) > 0.01)
            read = {}

            def reader():
                try:
                    read["rows"] = term.text()
                except BaseException as error:  # noqa: B036 (reported below)
                    read["error"] = error

            thread = threading.Thread(target=reader)
            thread.start()
            try:
                wait_for("xterm held in its dump",
                         lambda: os.path.exists(os.path.join(folder, "reached")))
                pages = [os.path.join(term.folder, n) for n in os.listdir(term.folder)
                         if n.endswith(".xhtml")]
                with open(pages[0], "rb") as f:
                    self.assertFalse(f.read().rstrip().endswith(b"</html>"))
                thread.join(2)
                self.assertTrue(thread.is_alive(), read)
            finally:
                open(os.path.join(folder, "go"), "w").close()
                thread.join(20)
            self.assertNotIn("error", read)
            for text in (GREETING_UTF8["ko"], button(env)):
                self.assertTrue(any(text in row for row in read["rows"]), read["rows"])


class Characters(Xterms):
    """What xterm does with characters is asked of it, not guessed from the
    locale: the box is drawn as it draws them."""

    def shows(self, term, *texts):
        return lambda: all(any(t in row for row in term.text()) for t in texts)

    def lines_up(self, term):
        """The box is a rectangle on screen: every line of its pixels starts
        and ends where the others do, once xterm has painted what its text
        already holds (it paints later, on a busy machine much later)."""
        seen = {}

        def rectangle():
            seen["rows"] = term.box_rows(os.path.join(self.pictures, "box.png"))
            return len(set(seen["rows"].values())) == 1

        wait_for("the box a rectangle on screen", rectangle, timeout=5, seen=lambda: seen["rows"])

    def lines_up_in_cells(self, term):
        """The box is a rectangle in xterm's own cells: on each of its rows,
        as many cells of the console before it and after it, all of them
        one column wide. (Its pixels need not line up: xterm may paint a
        character of ambiguous width narrower than the two columns it gives
        it, whatever the font, and xterm 398 mostly does in a box.)"""
        rows = [row for row in term.text() if "|" in row or "+" in row]
        margins = {(len(row) - len(row.lstrip(" ")), len(row) - len(row.rstrip(" ")))
                   for row in rows}
        self.assertEqual(len(margins), 1, rows)

    def test_ambiguous_characters_two_columns_wide_in_an_english_locale(self):
        case = {"terminal": "xterm -cjk_width, an English UTF-8 locale"}
        record = Record("terminals", "xterm-cjk-width", [case])
        locales = tempfile.mkdtemp(prefix="merong-locale-")
        self.addCleanup(shutil.rmtree, locales)
        make_locale(locales, "en_US.UTF-8", "en_US", "UTF-8")
        env = {"LANG": "en_US.UTF-8", "LOCPATH": locales, "TERM": "xterm-256color"}
        with Xterm(self.x, env, options=["-cjk_width"]) as term:
            # Drawn as the terminal answered: an ASCII frame, whose every
            # character takes one column.
            wait_for("the greeting", self.shows(term, "+ Hello", GREETING_UTF8["en"], button()))
            self.lines_up_in_cells(term)
            # A click on [ OK ], where xterm shows it.
            rows = term.text()
            row = next(r for r, text in enumerate(rows) if button() in text)
            column = rows[row].index(button()) + 2
            x, y, width, height = self.x.geometry(term.window)
            term.click(int((column + 0.5) * width / 80), int((row + 0.5) * height / 24))
            wait_for("the taunt", self.shows(term, "merong ddddd"))
        record.held(case, "the frame lines up (ASCII); a click on [ OK ] dismisses")

    def test_a_latin_1_terminal_in_the_c_locale(self):
        case = {"terminal": "xterm in ISO-8859-1, the C locale"}
        record = Record("terminals", "xterm-latin-1", [case])
        with Xterm(self.x, {"LANG": "C", "TERM": "xterm-256color"}, locale="C") as term:
            # The greeting's bytes read in code page 1252, shown in the
            # terminal's own character set, in an ASCII frame.
            wait_for("the greeting", self.shows(term, "+ Hello", GREETING_UTF8["en"], button()))
            self.lines_up(term)
        record.held(case, "the box in ISO-8859-1, in an ASCII frame; the greeting reads")


if __name__ == "__main__":
    unittest.main()
