"""A pseudo-terminal that answers the program's questions late, as a
terminal across a slow link does, with a small job-control shell of its own
on it: the shell runs the program as its foreground job, takes the terminal
back with its own modes when the job ends or stops, as bash does, and then
reads what is left on the terminal for the next program.

The terminal answers where the cursor is (DSR 6, with a cursor position
report) and what it is (primary device attributes: `attributes`, xterm's
own 35 bytes where asked), each `delay` seconds after the question came, in
order. It reads UTF-8, or, with latin1, one byte a character. It can type
keys right after its last reply (`after_reply`), and hold the rest of its
first device attributes reply back after `hold_at` bytes, until the test
lets it go (send_rest()). A cursor position report is made when it is sent,
from the size the terminal has then: shrunk meanwhile, it reports the row
the cursor could reach. It can send each report twice (`twice`), or each
batch of replies in reverse order (`reverse`), as a broken terminal does;
click, be resized, and type without pause (flood()). Its modes flush what
waits to be read on Ctrl+C, as a terminal's do, unless `noflsh`.

The shell starts the program in the foreground, or in the background
(`background`), and moves it there and back as bash's `fg` and `bg` do.

When the question came is, at the earliest, when the terminal last found
nothing to read; or, where the program notes when it asked (the pause
library's "asks", in the folder `asked`), when it began to write it: the
terminal's own look at it may come later, on a busy machine, than the
program's wait for the reply began."""

import os
import pty
import re
import select
import signal
import struct
import termios
import time
import fcntl

from harness.program import default_signals

ATTRIBUTES = b"\x1b[?62;22c"
XTERM_ATTRIBUTES = b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"  # xterm 379's
CURSOR_TO = re.compile(rb"\x1b\[(\d+);(\d+)H")
SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[@-~]")
QUESTION = re.compile(rb"\x1b\[6n|\x1b\[c")
LFLAG, CC = 3, 6


def _shell(slave, argv, env, blocked, background, commands, reports):
    """The shell, in a child process of its own: a session on the terminal,
    the program its job, in the foreground unless `background`. Reports
    "ended N", "stopped N" when the job does; takes "f" (fg), "b" (bg) and
    "x" (the job done with: report what is left to read on the terminal
    as "left")."""
    try:
        os.setsid()
        fd = os.open(slave, os.O_RDWR)  # the controlling terminal
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        saved = termios.tcgetattr(fd)
        pid = os.fork()
        if pid == 0:
            os.setpgid(0, 0)
            if not background:
                os.tcsetpgrp(fd, os.getpid())
            for n in (0, 1, 2):
                os.dup2(fd, n)
            for f in range(3, 256):
                try:
                    os.close(f)
                except OSError:
                    pass
            default_signals()
            signal.pthread_sigmask(signal.SIG_SETMASK, set(blocked))
            os.execve(argv[0], argv, env)
        # The job does both itself: whichever comes first (once it has
        # started the program, it can no longer be moved).
        try:
            os.setpgid(pid, pid)
            if not background:
                os.tcsetpgrp(fd, pid)
        except OSError:
            pass
        os.write(reports, b"pid %d\n" % pid)
        running = True
        while True:
            done, status = os.waitpid(pid, os.WNOHANG | os.WUNTRACED) if running else (0, 0)
            if done:
                running = False
                # The terminal back, in the shell's own modes, as bash takes
                # it.
                os.tcsetpgrp(fd, os.getpgrp())
                termios.tcsetattr(fd, termios.TCSADRAIN, saved)
                if os.WIFSTOPPED(status):
                    os.write(reports, b"stopped %d\n" % os.WSTOPSIG(status))
                else:
                    os.write(reports, b"ended %d\n" % status)
            if not select.select([commands], [], [], 0.005)[0]:
                continue
            command = os.read(commands, 1)
            if command == b"f":
                os.tcsetpgrp(fd, pid)
            if command in (b"f", b"b"):
                os.killpg(pid, signal.SIGCONT)
                running = True
            if command == b"x" or not command:
                break
        # What the next program would read: the line under way too.
        modes = termios.tcgetattr(fd)
        modes[LFLAG] &= ~termios.ICANON
        modes[CC][termios.VMIN], modes[CC][termios.VTIME] = 0, 0
        termios.tcsetattr(fd, termios.TCSANOW, modes)
        left = b""
        while True:
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            left += chunk
        os.write(reports, b"left " + left.hex().encode() + b"\n")
        termios.tcsetattr(fd, termios.TCSANOW, saved)
        try:
            os.killpg(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    except BaseException as error:  # said to the test, which waits for reports
        os.write(reports, f"error {error!r}\n".encode())
    finally:
        os._exit(0)


class AnsweringTerminal:
    """The program as the job of a small shell, on a terminal that answers
    `delay` seconds late (None: never), 80x24."""

    def __init__(self, argv, env, delay, latin1=False, split_escape=0.0, blocked=(),
                 cols=80, rows=24, asked=None, attributes=ATTRIBUTES, after_reply=b"",
                 hold_at=None, twice=False, reverse=False, noflsh=True, background=False):
        self.delay, self.latin1, self.split_escape = delay, latin1, split_escape
        self.attributes, self.after_reply, self.hold_at = attributes, after_reply, hold_at
        self.twice, self.reverse = twice, reverse
        self.cols, self.rows = cols, rows
        self.flooding, self.flood_sent = b"", 0
        self.jobs_told = 0
        self.held_back = b""
        self.asked_notes = asked
        self.data = bytearray()
        self.asked = 0  # how much of the output has been looked at for questions
        self.due = []  # answers to send: (when, bytes, the earliest its question was written)
        self.sent = []  # the replies sent, as they were sent
        self.questions = []  # when each question came
        self.last_answer = None
        # When the terminal last found nothing more to read: a question read
        # now may have been written any time since.
        self.looked = time.monotonic()
        self.latest = 0.0  # the longest a reply may have taken, from its question
        self.slowest = 0.0  # the longest a noted question took to be seen here
        self.reports = b""
        self.fd, slave_fd = pty.openpty()
        slave = self.slave = os.ttyname(slave_fd)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        # With noflsh, a Ctrl+C typed keeps what the program wrote and the
        # test has not read yet, as it keeps what the terminal has sent.
        modes = termios.tcgetattr(slave_fd)
        if noflsh:
            modes[LFLAG] |= termios.NOFLSH
        else:
            modes[LFLAG] &= ~termios.NOFLSH
        termios.tcsetattr(slave_fd, termios.TCSANOW, modes)
        self.modes_before = termios.tcgetattr(slave_fd)
        commands_read, self.commands = os.pipe()
        self.report_fd, reports_write = os.pipe()
        self.shell = os.fork()
        if self.shell == 0:
            os.close(self.fd)
            os.close(slave_fd)
            _shell(slave, argv, env, blocked, background, commands_read, reports_write)
        os.close(commands_read)
        os.close(reports_write)
        self.start = time.monotonic()
        # Open here until the shell has it open: a terminal whose other side
        # nobody has open reads as ended, and reading it once that side is
        # opened again waits.
        try:
            self.pid = int(self._report("pid"))
        finally:
            os.close(slave_fd)

    # The terminal

    def pump(self, timeout=0.01):
        """Reads what the program wrote, answers its questions when they are
        due, and takes the shell's reports; waits up to `timeout`."""
        now = time.monotonic()
        if self.due:
            timeout = max(0, min(timeout, self.due[0][0] - now))
        if self.flooding:
            self._type_without_pause()
            timeout = min(timeout, 0.001)
        ready = select.select([self.fd, self.report_fd], [], [], timeout)[0]
        if self.fd in ready:
            try:
                self.data += os.read(self.fd, 65536)
            except OSError:
                pass
            self._questions()
        if self.report_fd in ready:
            self.reports += os.read(self.report_fd, 65536)
        self.looked = time.monotonic()
        while self.due and self.due[0][0] <= time.monotonic():
            _, answer, written = self.due.pop(0)
            self._send_answer(answer)
            self.latest = max(self.latest, time.monotonic() - written)

    def _send_answer(self, answer):
        if isinstance(answer, tuple):  # a cursor position, reported as it is now
            row, column = answer
            answer = b"\x1b[%d;%dR" % (min(row, self.rows), min(column, self.cols))
        self.sent.append(answer)
        self.last_answer = time.monotonic()
        if answer == self.attributes and self.hold_at is not None:
            answer, self.held_back, self.hold_at = answer[:self.hold_at], answer[self.hold_at:], None
            os.write(self.fd, answer)
            return
        if answer == self.attributes:
            answer += self.after_reply
        if self.split_escape and answer.startswith(b"\x1b"):
            # The reply's Esc first, the rest later: a slow link, or a
            # terminal that writes byte by byte.
            os.write(self.fd, b"\x1b")
            time.sleep(self.split_escape)
            answer = answer[1:]
        os.write(self.fd, answer)

    def _questions(self):
        batch = []
        for question in QUESTION.finditer(self.data, self.asked):
            self.asked = question.end()
            self.questions.append(time.monotonic())
            if question.group() == b"\x1b[c":
                answers = [self.attributes]
            else:
                where = self._where(question.start())
                answers = [where] * (2 if self.twice else 1) if where else []
            if self.delay is None or not answers:
                continue
            now, written = time.monotonic(), self._written(question.start())
            if written is None:
                when, written = now + self.delay, self.looked
            else:
                when = written + self.delay
                self.slowest = max(self.slowest, now - written)
            earlier = batch or self.due
            if earlier:
                when = max(when, earlier[-1][0])  # in order
            batch += [(when, answer, written) for answer in answers]
            if question.group() == b"\x1b[c":  # a batch ends with it
                if self.reverse:
                    batch = [(when, answer, written) for (_, answer, _) in reversed(batch)]
                self.due += batch
                batch = []
        self.due += batch

    def _written(self, at):
        """When the program began to write the question at `at`, where it
        noted it: each of its writes that asks ends its questions with a
        device attributes request."""
        if not self.asked_notes:
            return None
        batch = self.data.count(b"\x1b[c", 0, at) + 1
        try:
            with open(os.path.join(self.asked_notes, f"asked-{batch}")) as note:
                return int(note.read()) / 1e9
        except FileNotFoundError:
            raise AssertionError(f"question {batch} asked, and not noted") from None

    def _where(self, at):
        """Where the cursor is after the text written since the last cursor
        move, as (row, column): each character a column (each byte, on a
        terminal of one byte a character)."""
        moves = list(CURSOR_TO.finditer(self.data, 0, at))
        if not moves:
            return None
        move = moves[-1]
        text = SEQUENCE.sub(b"", bytes(self.data[move.end():at]))
        width = len(text) if self.latin1 else len(text.decode("utf-8", "replace"))
        return int(move.group(1)), int(move.group(2)) + width

    def output(self):
        return bytes(self.data)

    def send_rest(self):
        """The rest of the reply held back (hold_at), and the keys after it."""
        os.write(self.fd, self.held_back + self.after_reply)
        self.held_back = b""

    def send(self, data):
        os.write(self.fd, data)

    def click(self, row, column, times=1):
        """Clicks the first button on a cell (counted from 0): pressed and
        released, `times` over, in one write."""
        press = b"\x1b[<0;%d;%d" % (column + 1, row + 1)
        self.send((press + b"M" + press + b"m") * times)

    def resize(self, cols, rows):
        """The terminal resized: its foreground job is told (SIGWINCH)."""
        self.cols, self.rows = cols, rows
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))

    def flood(self, key=b"a"):
        """Typed without pause from now on, as fast as the terminal's input
        takes it (a held key, a long paste), while the terminal is pumped;
        flood(b"") stops."""
        self.flooding = key * 4096

    def _type_without_pause(self):
        flags = fcntl.fcntl(self.fd, fcntl.F_GETFL)
        fcntl.fcntl(self.fd, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        try:
            self.flood_sent += os.write(self.fd, self.flooding)
        except BlockingIOError:
            pass
        finally:
            fcntl.fcntl(self.fd, fcntl.F_SETFL, flags)

    def modes(self):
        """The terminal's modes now."""
        fd = os.open(self.slave, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return termios.tcgetattr(fd)
        finally:
            os.close(fd)

    def cpu_seconds(self):
        """The processor time the program has taken so far."""
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def wait(self, what, condition, timeout=10.0):
        """Pumps until condition() holds: the answers go out on time
        meanwhile."""
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}")
            self.pump(0.01)

    def in_time(self, within=1.0):
        """Whether every reply went out with room to reach the program
        within `within` seconds of its question: as long as the slowest
        question took to come here (the same busy machine carries the reply
        back), and 50 ms in any case."""
        return self.latest + max(0.05, self.slowest) < within

    def answered(self):
        """Whether every question so far has been answered."""
        return not self.due and (self.delay is None or len(self.sent) >= len(self.questions))

    # The shell

    def _report(self, kind, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            for line in self.reports.split(b"\n")[:-1]:
                if line.startswith(kind.encode() + b" "):
                    return line.split(b" ", 1)[1].decode()
            if time.monotonic() > deadline:
                raise AssertionError(f"the shell reported no {kind!r}: {self.reports!r}")
            self.pump(0.01)

    def job(self, timeout=10.0):
        """How the job ended or stopped next: ("ended", wait status) or
        ("stopped", signal)."""
        deadline = time.monotonic() + timeout
        while True:
            seen = [line.split(b" ") for line in self.reports.split(b"\n")[:-1]
                    if line.startswith((b"ended ", b"stopped "))]
            if len(seen) > self.jobs_told:
                self.jobs_told += 1
                return seen[self.jobs_told - 1][0].decode(), int(seen[self.jobs_told - 1][1])
            if time.monotonic() > deadline:
                raise AssertionError(f"the job neither ended nor stopped: {self.reports!r}")
            self.pump(0.01)

    def fg(self):
        """The job brought to the foreground, and continued."""
        os.write(self.commands, b"f")

    def bg(self):
        """The job continued where it is."""
        os.write(self.commands, b"b")

    def left(self, after=0.3):
        """What the next program would read, once every answer has come and
        `after` seconds more have passed."""
        self.wait("every answer sent", lambda: not self.due)
        end = time.monotonic() + after
        while time.monotonic() < end:
            self.pump(0.01)
        os.write(self.commands, b"x")
        return bytes.fromhex(self._report("left"))

    def echoed(self):
        """The replies that the terminal shows as echoed text."""
        # The program writes none of them itself.
        return sorted({answer for answer in self.sent if answer[1:] in self.data})

    def unread(self):
        """How many bytes sent to the program wait to be read."""
        fd = os.open(self.slave, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]
        finally:
            os.close(fd)

    def typed_ahead_allowed(self):
        """Whether a program may give keys back to its terminal's input
        (TIOCSTI): Linux refuses it, since 6.2, where dev.tty.legacy_tiocsti
        is off, but to a process with CAP_SYS_ADMIN (the program has this
        process's)."""
        try:
            with open("/proc/sys/dev/tty/legacy_tiocsti") as f:
                if f.read().strip() != "0":
                    return True
        except FileNotFoundError:
            return True
        with open("/proc/self/status") as f:
            caps = next(line for line in f if line.startswith("CapEff:"))
        return bool(int(caps.split()[1], 16) & (1 << 21))

    def close(self):
        for pid in (self.pid, self.shell):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            os.waitpid(self.shell, 0)
        except ChildProcessError:
            pass
        for fd in (self.fd, self.commands, self.report_fd):
            os.close(fd)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
