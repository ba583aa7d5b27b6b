"""The program on a bare pseudo-terminal of its own, read as it writes: lean
enough for the benchmark, the long runs and the stress tests."""

import fcntl
import os
import pty
import re
import select
import signal
import struct
import termios
import time

from harness.program import default_signals

# What a program gets on a bare run: a terminal like xterm, in Korean, and
# nothing else of the tests' own environment.
ENV = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "ko_KR.UTF-8"}


class PtyRun:
    """One run of a program on a fresh pseudo-terminal, 80x24 unless said
    otherwise. The terminal's modes are taken before the program starts
    (`modes_before`): whatever the program does to them, that is how it
    found them. A Ctrl+C typed on it keeps what the program wrote and the
    test has not read yet (NOFLSH), so that a test sees all of it."""

    def __init__(self, argv, env, cols=80, rows=24, answers=False):
        self.env = env
        self.data = bytearray()
        # Whether to answer where the cursor is (ECMA-48 DSR 6) and what the
        # terminal is (primary device attributes), as a terminal does: at
        # once (True), or that many seconds late; and how much of the output
        # has been looked at for questions, and the answers still to send.
        self.answers, self.asked, self.due = answers, 0, []
        self.last_output = None  # when the program last wrote
        go_read, go_write = os.pipe()
        # Closed by the exec (or by the child's end): then the program runs.
        exec_read, exec_write = os.pipe()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                # Until the program is there, a Ctrl+C ends this child as it
                # would end the program.
                default_signals()
                os.read(go_read, 1)
                # Nothing of the tests' own open in the program.
                for fd in sorted(set(range(3, 256)) - {exec_write}):
                    try:
                        os.close(fd)
                    except OSError:
                        pass
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        os.close(go_read)
        os.close(exec_write)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        # (The master's modes are the terminal's: the slave's.)
        modes = termios.tcgetattr(self.fd)
        modes[3] |= termios.NOFLSH
        termios.tcsetattr(self.fd, termios.TCSANOW, modes)
        self.modes_before = termios.tcgetattr(self.fd)
        self.start = time.monotonic()
        os.write(go_write, b"x")
        os.close(go_write)
        os.read(exec_read, 1)
        os.close(exec_read)

    def wait(self, timeout=10.0):
        """The program's wait status, once it has ended."""
        deadline = time.monotonic() + timeout
        while True:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.pid = None
                return status
            if time.monotonic() > deadline:
                raise AssertionError(f"the program did not end within {timeout} s")
            self.pump(0.01)

    def output(self):
        """Everything the program wrote so far."""
        return self.data

    def pump(self, timeout):
        """Reads what the program wrote, waiting up to timeout for it;
        whether anything came."""
        if self.due:
            timeout = min(timeout, self.due[0][0] - time.monotonic())
        while self.due and self.due[0][0] <= time.monotonic():
            os.write(self.fd, self.due.pop(0)[1])
        if select.select([self.fd], [], [], max(timeout, 0))[0]:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return False
            self.data += data
            if data:
                self.last_output = time.monotonic()
            if self.answers:
                self._answer()
            return bool(data)
        return False

    CURSOR_TO = re.compile(rb"\x1b\[(\d+);(\d+)H")
    SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[@-~]")
    QUESTION = re.compile(rb"\x1b\[6n|\x1b\[c")

    def _answer(self):
        """Answers each question that has come, in order: where the cursor
        is, for text written after a cursor move, every character one column
        wide (enough for a box's question, nothing like a whole terminal);
        and device attributes, as a VT220 does."""
        for question in self.QUESTION.finditer(self.data, self.asked):
            self.asked = question.end()
            at = question.start()
            if question.group() == b"\x1b[c":
                answer = b"\x1b[?62;22c"
            else:
                moves = list(self.CURSOR_TO.finditer(self.data, 0, at))
                if not moves:
                    continue
                move = moves[-1]
                text = self.SEQUENCE.sub(b"", bytes(self.data[move.end():at]))
                column = int(move.group(2)) + len(text.decode("utf-8", "replace"))
                answer = b"\x1b[%d;%dR" % (int(move.group(1)), column)
            if self.answers is True:
                os.write(self.fd, answer)
            else:
                self.due.append((time.monotonic() + self.answers, answer))

    def quiet(self, period=0.1, timeout=10.0):
        """Reads until the program has written nothing for `period`; when it
        last wrote."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.pump(period) and self.last_output is not None:
                return self.last_output
        raise AssertionError(f"the program did not go quiet within {timeout} s")

    def send_bytes(self, data):
        os.write(self.fd, data)

    def cpu_ms(self):
        with open(f"/proc/{self.pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e6

    def peak_rss_mib(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        return 0

    def resources(self):
        """Resident memory (KiB), open descriptors and mappings, now."""
        with open(f"/proc/{self.pid}/status") as f:
            rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
        with open(f"/proc/{self.pid}/maps") as f:
            maps = len(f.readlines())
        return rss, len(os.listdir(f"/proc/{self.pid}/fd")), maps

    def end(self):
        """Kills the program, unless it has already been waited for."""
        if self.pid is not None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)
