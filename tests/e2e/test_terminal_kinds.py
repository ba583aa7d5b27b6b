"""The terminal box on terminals unlike xterm: no alternate screen, no
background colour erase, GNU screen as Debian ships it, East Asian widths,
a character set that is not UTF-8; and through a shell's job control."""

import contextlib
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from harness.boxes import TerminalBoxes
from harness.matrix import Record
from harness.parallel import each
from harness.program import GREETING_UTF8, button, make_locale, shquote
from harness.sanitizers import setUpModule, tearDownModule  # noqa: F401 (sanitizer reports)
from harness.scenario import BLUE, BRIGHT_WHITE, DARK_YELLOW, GREEN, TAUNT
from harness.tmux import Screen as Cells
from harness.tmux import Tmux
from harness.wait import wait_for

KOREAN = {"LANG": "ko_KR.UTF-8"}
# What the user had on the terminal before the program: it must stay.
BEFORE = 'echo "what was there"; echo "before it"; '


def box_rows(screen):
    """The rows the box takes: from its title to its bottom border; None
    where there is no whole box."""
    title = screen.find("Hello")
    if not title:
        return None
    bottom = [r for r in range(title[0] + 1, len(screen.rows))
              if "└" in screen.text(r) or "+--" in screen.text(r)]
    return (title[0], bottom[0]) if bottom else None


class NoAlternateScreen(unittest.TestCase):
    """vt100 and the Linux console: the box is drawn over the console in its
    own rectangle, and blanked when it goes."""

    def test_the_console_stays_around_the_box_and_comes_back(self):
        def on(case):
            with Tmux(BEFORE + '"$MERONG"', env=dict(KOREAN, TERM=case["TERM"])) as term:
                boxes = TerminalBoxes(term)
                wait_for("the greeting", lambda: button(KOREAN) in term.screen().all_text())
                screen = term.screen()
                self.assertFalse(term.modes()["alternate"])
                # The cursor where it does no harm: hidden at the top left
                # corner, or, where the terminal cannot hide it, on the OK
                # button, as a focused button shows it.
                row, col = screen.find(button(KOREAN))
                parked = (col + 2, row) if case["TERM"] == "vt100" else (0, 0)
                wait_for("the cursor parked", lambda: term.cursor() == parked)
                self.assertEqual(screen.text(0).rstrip(), "prompt> what was there")
                self.assertEqual(screen.text(1).rstrip(), "before it")
                self.assertIn(GREETING_UTF8["ko"], screen.all_text())
                # Without colours, the title bar and the button in reverse
                # video. (What the program wrote reaches the tests' file
                # after the screen: waited for.)
                bar = b"\x1b[0;7m" if case["colours"] == 0 else b"\x1b[0;97;44m"
                wait_for("the title bar's attributes written", lambda: bar in term.output())
                top, bottom = box_rows(screen)
                boxes.dismiss("Enter")
                # The rectangle blank again, the taunt where the cursor was.
                wait_for("stage 1", lambda: TAUNT in term.screen().text(2))
                screen = term.screen()
                self.assertEqual(screen.text(0).rstrip(), "prompt> what was there")
                self.assertEqual(screen.text(2).rstrip(), TAUNT)
                self.assertEqual(screen.colours(2, 0, len(TAUNT)), {(BRIGHT_WHITE, BLUE)})
                for row in range(top, bottom + 1):
                    self.assertEqual(screen.text(row).strip(), "", row)
                # Ended during a box: no box left behind, the shell's word
                # where the cursor was.
                wait_for("the merong box", lambda: "merong" in term.screen().all_text()
                         and button(KOREAN) in term.screen().all_text(), timeout=10)
                term.send("C-c")
                self.assertEqual(term.wait_exit(), 128 + signal.SIGINT)
                wait_for("the shell's word", lambda: "done" in term.screen().all_text())
                self.assertNotIn(button(KOREAN), term.screen().all_text())
                self.assertEqual(term.file("after"), term.stty_before)
                return ("box over the console in its own rectangle, blanked when it goes; "
                        "taunt where the cursor was; Ctrl+C leaves no box"
                        + ("; reverse video for want of colours" if not case["colours"] else ""))

        cases = [{"TERM": "vt100", "colours": 0}, {"TERM": "linux", "colours": 8}]
        record = Record("terminals", "no-alternate-screen",
                        [{"terminal": f"tmux with TERM={c['TERM']}"} for c in cases])
        each(self, cases, lambda case: record.held({"terminal": f"tmux with TERM={case['TERM']}"},
                                                   on(case)))

    def test_no_piece_of_a_box_left_after_resizes(self):
        # The terminal moves and wraps the lines under a box as it sees fit
        # when it is resized: whatever it did, one box is left, and none once
        # it is dismissed or the program is ended.
        def on(case):
            lines = "".join(f"echo 'line {n} of what was there'; " for n in range(30))
            with Tmux(lines + '"$MERONG"', env=dict(KOREAN, TERM="vt100")) as term:
                wait_for("the greeting", lambda: one_box(term.screen()))
                for cols, rows in [(50, 14), (120, 30), (30, 40), (80, 24)]:
                    term.tmux("resize-window", "-x", str(cols), "-y", str(rows))
                    term.cols, term.rows = cols, rows
                    wait_for(f"one box at {cols}x{rows}", lambda: one_box(term.screen())
                             and term.screen().find(button(KOREAN))[1] == (cols - 8) // 2,
                             seen=lambda: term.screen().all_text())
                if case["end"] == "Enter":
                    term.send("Enter")
                    wait_for("stage 1", lambda: TAUNT in term.screen().all_text())
                else:
                    term.send("C-c")
                    self.assertEqual(term.wait_exit(), 128 + signal.SIGINT)
                self.assertEqual(pieces(term.screen()), "", term.screen().all_text())
                return "one box after each resize, no piece left once it goes"

        cases = [{"end": "Enter"}, {"end": "C-c"}]
        record = Record("terminals", "no-alternate-screen-resized", [{"terminal": RESIZED}])
        each(self, cases, on)
        record.held({"terminal": RESIZED}, "one box after each resize; no piece of it left "
                                           "once dismissed or ended by Ctrl+C")


    def test_a_continue_alone_takes_nothing_again(self):
        # SIGCONT with no stop before it: the box is drawn again where it
        # is, and the cursor kept when it came is the one it goes back to.
        with Tmux(BEFORE + '"$MERONG"', env=dict(KOREAN, TERM="vt100")) as term:
            boxes = TerminalBoxes(term)
            wait_for("the greeting", lambda: button(KOREAN) in term.screen().all_text())
            drawn = wait_for("the greeting written", lambda: term.output().count(button(KOREAN).encode()))
            os.kill(term.pid, signal.SIGCONT)
            wait_for("the box drawn again", lambda: term.output().count(button(KOREAN).encode()) > drawn)
            boxes.dismiss("Enter")
            wait_for("stage 1", lambda: TAUNT in term.screen().all_text())
            self.assertEqual(term.screen().text(2).rstrip(), TAUNT, term.screen().all_text())

    def test_the_rectangle_comes_back_in_the_consoles_colours(self):
        # A console left coloured (as an earlier run leaves it, white on dark
        # yellow): the box's rectangle is given back in those colours.
        coloured = r"printf '\033[0;97;43m'; clear; " + BEFORE
        with Tmux(coloured + '"$MERONG"', env=dict(KOREAN, TERM="linux")) as term:
            wait_for("the greeting", lambda: button(KOREAN) in term.screen().all_text())
            top, bottom = box_rows(term.screen())
            left = term.screen().find("[X]")[1] - 30  # well left of the box
            TerminalBoxes(term).dismiss("Enter")
            wait_for("stage 1", lambda: TAUNT in term.screen().text(2))
            # Trailing blanks kept (-N): an erase in the default colours
            # leaves none.
            cells = Cells(term.tmux("capture-pane", "-p", "-e", "-N"), term.cols, term.rows)
            for row in range(top, bottom + 1):
                backgrounds = {cell.bg for cell in cells.rows[row][max(left, 0):]}
                self.assertEqual(backgrounds, {DARK_YELLOW}, row)


RESIZED = "tmux with TERM=vt100, resized four times under a box"


def pieces(screen):
    """What on the screen looks like part of a box."""
    text = screen.all_text()
    found = [p for p in (button(KOREAN), "[X]", "Hello", "┌", "┐", "└", "┘", "─", "│") if p in text]
    return " ".join(found)


def one_box(screen):
    """Whether the screen shows one whole box, and nothing of another."""
    text = screen.all_text()
    if any(text.count(p) != 1 for p in (button(KOREAN), "[X]", "Hello")) or not box_rows(screen):
        return False
    top, bottom = box_rows(screen)
    outside = "\n".join(screen.text(r) for r in range(len(screen.rows)) if not top <= r <= bottom)
    return not any(c in outside for c in "┌┐└┘─│")


class Screen(unittest.TestCase):
    """GNU screen with Debian's configuration: no alternate screen, no
    background colour erase, a lone Esc held back while the mouse is
    reported; and under a Korean locale, line-drawing characters two
    columns wide."""

    @contextlib.contextmanager
    def screen(self, lang, inner=BEFORE + '"$MERONG"; sleep 3600', env=None, started=True):
        """GNU screen in tmux, running `inner` in its window; ended with the
        test, daemon and all."""
        folder = tempfile.mkdtemp(prefix="merong-screen-")
        self.addCleanup(shutil.rmtree, folder, True)
        # screen takes its character set and its widths from the locale: it
        # must be there.
        make_locale(folder, lang, *lang.split("."))
        sockets = os.path.join(folder, "sockets")
        os.mkdir(sockets, 0o700)
        rc = os.path.join(folder, "screenrc")
        with open(rc, "w") as f:
            # On hang-up, screen ends rather than detach and live on.
            f.write("deflogin off\nstartup_message off\nautodetach off\n")
        command = f"SCREENDIR={shquote(sockets)} screen -c {shquote(rc)} sh -c {shquote(inner)}"
        env = dict(env or {}, LANG=lang, TERM="xterm-256color", LOCPATH=folder)
        with Tmux(command, env=env, started=started) as term:
            term.folder = folder
            yield term
        wait_for("screen's end", lambda: not os.listdir(sockets))

    def test_box_floods_and_keys_in_screen(self):
        case = {"terminal": "GNU screen, Debian's configuration"}
        record = Record("terminals", "screen", [case])
        with self.screen("en_US.UTF-8") as term:
            wait_for("the greeting", lambda: button() in term.screen().all_text())
            self.assertIn("what was there", term.screen().all_text())
            # One Esc dismisses the box: no mouse is reported in screen,
            # which would hold a lone Esc back until the next key.
            term.send("Escape")
            # Each clear paints every cell in the stage's colour (the first
            # row has the next taunt on it).
            for colour in (BLUE, GREEN):
                wait_for(f"the console {colour}",
                         lambda: self.flooded(term, colour, range(1, term.rows)), timeout=10)
            # The last, under the "merong" box, drawn over it.
            wait_for("the merong box", lambda: "merong" in term.screen().all_text()
                     and button() in term.screen().all_text(), timeout=10)
            top, bottom = box_rows(term.screen())
            outside = [r for r in range(term.rows) if not top <= r <= bottom]
            self.assertTrue(self.flooded(term, DARK_YELLOW, outside))
        record.held(case, "console kept around the box; each clear floods every cell; "
                          "one Esc dismisses (no mouse reported in screen)")

    def flooded(self, term, colour, rows):
        """Whether every cell of the rows has the background colour; trailing
        blanks kept (-N), as an erase in the default colours leaves none."""
        screen = Cells(term.tmux("capture-pane", "-p", "-e", "-N"), term.cols, term.rows)
        backgrounds = {cell.bg for r in rows for cell in screen.rows[r]}
        return backgrounds == {colour} and all(len(screen.rows[r]) == term.cols for r in rows)

    def test_frame_lines_up_under_a_korean_locale(self):
        case = {"terminal": "GNU screen, Korean locale (wide line-drawing characters)"}
        record = Record("terminals", "screen-korean", [case])
        with self.screen("ko_KR.UTF-8") as term:
            wait_for("the greeting", lambda: button(KOREAN) in term.screen().all_text())
            screen = term.screen()
            top, bottom = box_rows(screen)
            # Every row of the box ends in the same column.
            ends = {len(screen.rows[r]) - len(screen.text(r)) + len(screen.text(r).rstrip())
                    for r in range(top, bottom + 1)}
            self.assertEqual(len(ends), 1, screen.all_text())
        record.held(case, "the frame lines up (ASCII), the greeting in Korean")

    def test_tmux_inside_screen_is_the_nearer(self):
        # tmux passes screen's STY on to its panes: the box is tmux's, on
        # tmux's alternate screen, and the console under it comes back.
        case = {"terminal": "tmux inside GNU screen"}
        record = Record("terminals", "tmux-in-screen", [case])
        inner = os.path.join(tempfile.mkdtemp(prefix="merong-inner-"), "tmux")
        self.addCleanup(shutil.rmtree, os.path.dirname(inner), True)
        self.addCleanup(subprocess.run, ["tmux", "-S", inner, "kill-server"], capture_output=True)

        def alternate():
            return subprocess.run(["tmux", "-S", inner, "display-message", "-p", "#{alternate_on}"],
                                  capture_output=True, text=True).stdout.strip() == "1"

        command = 'exec tmux -S "$INNER" -f /dev/null new-session ' + shquote(
            BEFORE + '"$MERONG"; sleep 3600')
        # (The program is a child of tmux's server, not of the pane's shell.)
        with self.screen("en_US.UTF-8", command, {"INNER": inner}, started=False) as term:
            wait_for("the greeting on tmux's alternate screen",
                     lambda: button() in term.screen().all_text() and alternate())
            self.assertNotIn("what was there", term.screen().all_text())
            # One Esc dismisses: screen, on the way, would hold a lone Esc
            # back while the mouse is reported.
            term.send("Escape")
            wait_for("stage 1", lambda: TAUNT in term.screen().all_text() and not alternate())
            self.assertIn("what was there", term.screen().all_text())
        record.held(case, "the box on tmux's alternate screen; the console under it comes back; "
                          "one Esc dismisses")


class Mosh(unittest.TestCase):
    """mosh: one screen, though its TERM says xterm; its server is a
    forebear of the program, as GNU screen's is."""

    def test_the_box_over_the_console_and_gone_when_dismissed(self):
        case = {"terminal": "mosh (client and server on this machine)"}
        record = Record("terminals", "mosh", [case])
        folder = tempfile.mkdtemp(prefix="merong-mosh-")
        self.addCleanup(shutil.rmtree, folder, True)
        pids = os.path.join(folder, "pids")
        inner = f'echo $$ $PPID > {shquote(pids)}; ' + BEFORE + '"$MERONG"; sleep 3600'
        server = subprocess.run(
            ["mosh-server", "new", "-i", "127.0.0.1", "-p", "60001:60999", "-l", "LANG=C.UTF-8",
             "--", "sh", "-c", inner],
            env=dict(os.environ, LANG="C.UTF-8", MERONG=os.path.abspath(os.environ["MERONG"])),
            capture_output=True, text=True, timeout=10, stdin=subprocess.DEVNULL)
        connect = [line.split() for line in server.stdout.splitlines()
                   if line.startswith("MOSH CONNECT")]
        self.assertTrue(connect, server.stdout + server.stderr)
        port, key = connect[0][2], connect[0][3]

        def end_server():
            # The shell's session, then the server: either may be gone.
            shell, server_pid = (int(p) for p in open(pids).read().split())
            for kill in (lambda: os.killpg(shell, signal.SIGKILL),
                         lambda: os.kill(server_pid, signal.SIGKILL)):
                try:
                    kill()
                except ProcessLookupError:
                    pass

        with Tmux(f"mosh-client 127.0.0.1 {port}", env={"LANG": "C.UTF-8", "MOSH_KEY": key},
                  started=False) as term:
            wait_for("the server's shell", lambda: os.path.exists(pids)
                     and len(open(pids).read().split()) == 2)
            self.addCleanup(end_server)
            wait_for("the greeting", lambda: button() in term.screen().all_text())
            self.assertIn("what was there", term.screen().all_text())
            term.send("Enter")
            wait_for("stage 1", lambda: TAUNT in term.screen().all_text(),
                     seen=lambda: term.screen().all_text())
            screen = term.screen()
            self.assertEqual(pieces(screen), "", screen.all_text())
            # The taunt where the cursor was: on the line after the console's.
            after = screen.find("before it")[0] + 1
            self.assertTrue(screen.text(after).startswith(TAUNT), screen.all_text())
        record.held(case, "the box over the console in its own rectangle; "
                          "gone once dismissed, the taunt where the cursor was")


class Charset(unittest.TestCase):
    def test_the_terminals_charset_not_the_locales(self):
        # An ISO-8859-1 locale in a terminal that reads UTF-8 (tmux): the box
        # goes by what the terminal says.
        case = {"terminal": "tmux (UTF-8), an ISO-8859-1 locale"}
        record = Record("terminals", "latin-1", [case])
        folder = tempfile.mkdtemp(prefix="merong-locale-")
        self.addCleanup(shutil.rmtree, folder, True)
        make_locale(folder, "en_US", "en_US", "ISO-8859-1")
        with Tmux(env={"LANG": "en_US", "LOCPATH": folder}) as term:
            TerminalBoxes(term).wait(1, GREETING_UTF8["en"])
            wait_for("the frame in line-drawing characters",
                     lambda: term.screen().find("┌ Hello") and term.screen().find("└─"))
        record.held(case, "the box in UTF-8, as the terminal says, in line-drawing characters")


if __name__ == "__main__":
    unittest.main()
