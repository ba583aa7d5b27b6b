"""The program on a pseudo-terminal of its own, shown by a real terminal
emulator (tmux) and read back cell by cell with its colours."""

import fcntl
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import threading
import time
import unicodedata

from harness.program import MERONG, shquote
from harness.wait import POLL, wait_for

# Runs the command once the test says go (a line through the pipe "go"),
# after a prompt of its own, and notes its exit status and the terminal's
# modes before and after. The trap keeps this shell alive through the Ctrl+C
# or Ctrl+\ meant for the program; the program itself gets the default
# actions back. A Ctrl+C typed keeps what the program wrote and tmux has not
# read yet (noflsh). Once done, it waits for a go that never comes again: the
# pane stays for the test to read, with no process of its own.
WRAPPER = r"""
trap : INT QUIT
stty noflsh
stty -g > before
printf 'prompt> '
read -r _ < go
eval "$1"
status=$?
stty -g > after
echo $status > status
printf done
read -r _ < go
"""


class Cell:
    __slots__ = ("char", "fg", "bg")

    def __init__(self, char, fg, bg):
        self.char, self.fg, self.bg = char, fg, bg

    def __repr__(self):
        return f"Cell({self.char!r}, {self.fg}, {self.bg})"


class Screen:
    """What tmux shows: rows of cells, each with its SGR colours (30-37 and
    90-97 for the foreground, 40-47 and 100-107 for the background, None for
    the terminal's default)."""

    SGR = re.compile(r"\x1b\[([0-9;:]*)m")

    def __init__(self, captured, cols, rows):
        self.rows = []
        # The colours carry on from one line to the next, as tmux writes them.
        fg = bg = None
        for line in captured.split("\n")[:rows]:
            cells, i = [], 0
            while i < len(line):
                m = self.SGR.match(line, i)
                if m:
                    fg, bg = self._sgr(m.group(1), fg, bg)
                    i = m.end()
                    continue
                ch = line[i]
                i += 1
                cells.append(Cell(ch, fg, bg))
                if unicodedata.east_asian_width(ch) in "WF":
                    cells.append(Cell("", fg, bg))
            self.rows.append(cells)
        while len(self.rows) < rows:
            self.rows.append([])

    @staticmethod
    def _sgr(params, fg, bg):
        values = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
        i = 0
        while i < len(values):
            v = values[i]
            if v == 0:
                fg = bg = None
            elif 30 <= v <= 37 or 90 <= v <= 97:
                fg = v
            elif v == 39:
                fg = None
            elif 40 <= v <= 47 or 100 <= v <= 107:
                bg = v
            elif v == 49:
                bg = None
            elif v in (38, 48):  # 256 colours or RGB: not ours
                i += 2 if i + 1 < len(values) and values[i + 1] == 5 else 4
            i += 1
        return fg, bg

    def text(self, row):
        return "".join(c.char for c in self.rows[row])

    def all_text(self):
        return "\n".join(self.text(r) for r in range(len(self.rows)))

    def find(self, text):
        """(row, column) of text on screen, or None."""
        for r, cells in enumerate(self.rows):
            columns = [col for col, c in enumerate(cells) if c.char]
            index = "".join(c.char for c in cells).find(text)
            if index >= 0:
                return r, columns[index]
        return None

    def colours(self, row, col, length):
        """The set of (fg, bg) of length cells from (row, col)."""
        return {(c.fg, c.bg) for c in self.rows[row][col : col + length]}


def _quoted(arg):
    """An argument as tmux's command parser reads it back unchanged."""
    out = []
    for ch in arg:
        if ch in '\\"$~':
            out.append("\\" + ch)
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\%03o" % ord(ch))
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


class TmuxError(Exception):
    pass


class Control:
    """A control-mode client of a tmux server: commands go to it as lines,
    and come back as blocks of output, with no process started for each.
    It takes no part in the window's size and gets none of its output."""

    def __init__(self, socket):
        self.lock = threading.Lock()
        self.process = subprocess.Popen(
            ["tmux", "-u", "-S", socket, "-C", "attach-session", "-f", "ignore-size,no-output"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def run(self, *args):
        """What the command printed; TmuxError where it failed."""
        with self.lock:
            try:
                self.process.stdin.write((" ".join(map(_quoted, args)) + "\n").encode())
                self.process.stdin.flush()
            except OSError as e:
                raise TmuxError(f"{args[0]}: the server is gone") from e
            lines, inside = [], False
            while True:
                line = self.process.stdout.readline()
                if not line:
                    raise TmuxError(f"{args[0]}: the server is gone")
                line = line.decode("utf-8", "replace").rstrip("\n")
                # The guard's flags: 1 for a command of this client's; 0 for
                # the attach itself.
                words = line.split(" ")
                if not inside:
                    inside = words[0] == "%begin" and words[3:] == ["1"]
                elif words[0] in ("%end", "%error") and words[3:] == ["1"]:
                    if words[0] == "%error":
                        raise TmuxError(f"{args[0]}: " + "\n".join(lines))
                    return "".join(line + "\n" for line in lines)
                else:
                    lines.append(line)

    def close(self):
        for stream in (self.process.stdin, self.process.stdout):
            try:
                stream.close()
            except OSError:
                pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Tmux:
    """A tmux server of our own with one pane, the given size and locale,
    running the shell command `command` (where "$MERONG" is the program)."""

    def __init__(self, command='"$MERONG"', cols=80, rows=24, env=None, started=True):
        self.cols, self.rows = cols, rows
        self.dir = tempfile.mkdtemp(prefix="merong-e2e-")
        self.socket = os.path.join(self.dir, "tmux")
        with open(os.path.join(self.dir, "wrapper.sh"), "w") as f:
            f.write(WRAPPER)
        os.mkfifo(os.path.join(self.dir, "go"))
        environment = {"MERONG": os.path.abspath(MERONG), "TERM": "tmux-256color", "LANG": "C"}
        environment.update(env or {})
        self.env = environment
        assignments = " ".join(f"{k}={shquote(v)}" for k, v in environment.items() if v is not None)
        unset = " ".join(f"-u {k}" for k, v in environment.items() if v is None)
        pane = f"cd {shquote(self.dir)} && exec env {unset} {assignments} sh wrapper.sh {shquote(command)}"
        server_env = dict(os.environ, LANG="C.UTF-8")
        server_env.pop("TMUX", None)
        self.pid = None
        self.control = None
        self.log = os.path.join(self.dir, "output")
        try:
            subprocess.run(
                ["tmux", "-u", "-S", self.socket, "-f", "/dev/null", "new-session", "-d",
                 "-x", str(cols), "-y", str(rows), pane],
                check=True, env=server_env)
            self.control = Control(self.socket)
            self.tmux("set-option", "-g", "status", "off")
            self.stty_before = wait_for("the wrapper's start", lambda: self.file("before"))
            self.tmux("pipe-pane", "-o", f"cat >> {shquote(self.log)}")
            # The program starts once the copy into the log has (its file
            # made by the copy's shell), which may yet lag behind the
            # screen: a test waits for what it looks for there.
            wait_for("the pane's copy", lambda: os.path.exists(self.log), interval=0.01)
            self._go()
            if started:
                self.wait_program()
        except BaseException:
            self.close()
            raise

    def _go(self):
        """Says go, once the wrapper reads the pipe (a writer that came
        first would find no reader)."""
        def opened():
            try:
                return [os.open(os.path.join(self.dir, "go"), os.O_WRONLY | os.O_NONBLOCK)]
            except OSError:
                return None
        [fd] = wait_for("the wrapper reading its pipe", opened, interval=0.01)
        try:
            os.write(fd, b"go\n")
        finally:
            os.close(fd)

    def wait_program(self):
        """Waits until the program runs, somewhere under the pane's shell."""
        self.pid = wait_for("the program", self._program)
        return self.pid

    def _program(self):
        pids = [int(self.display("#{pane_pid}"))]
        while pids:
            pid = pids.pop(0)
            try:
                exe = os.readlink(f"/proc/{pid}/exe")
                with open(f"/proc/{pid}/task/{pid}/children") as f:
                    pids += [int(p) for p in f.read().split()]
            except OSError:
                continue
            # (Under Wine or qemu-user, the process is theirs.)
            name = os.path.basename(exe)
            if name.startswith(("merong", "qemu-")) or "wine" in exe:
                return pid
        return None

    def tmux(self, *args):
        return self.control.run(*args)

    def display(self, fmt):
        return self.tmux("display-message", "-p", fmt).strip()

    def screen(self):
        return Screen(self.tmux("capture-pane", "-p", "-e"), self.cols, self.rows)

    def tty_modes(self):
        """The modes of the pane's terminal now, as termios has them."""
        fd = os.open(self.display("#{pane_tty}"), os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return termios.tcgetattr(fd)
        finally:
            os.close(fd)

    def typed_ahead(self):
        """How many bytes typed to the pane's terminal wait to be read."""
        fd = os.open(self.display("#{pane_tty}"), os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]
        finally:
            os.close(fd)

    def shell_has_the_terminal(self):
        """Whether the shell of the pane is in the foreground of its terminal."""
        with open(f"/proc/{self.display('#{pane_pid}')}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return fields[2] == fields[5]  # its process group, the terminal's

    def cursor(self):
        x, y = self.display("#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def modes(self):
        """The terminal's modes that a program can leave behind."""
        alternate, cursor, mouse = self.display(
            "#{alternate_on} #{cursor_flag} "
            "#{mouse_any_flag}#{mouse_standard_flag}#{mouse_button_flag}").split()
        return {"alternate": alternate == "1", "cursor_visible": cursor == "1",
                "mouse": mouse != "000"}

    def pump(self, timeout):
        """Lets the program write for a while: tmux reads it meanwhile."""
        time.sleep(min(max(timeout, 0), POLL))

    def send(self, *keys):
        self.tmux("send-keys", *keys)

    def end_by(self, how):
        """Ends the program as a user or another process would: a key typed
        as tmux names it ("C-c"), so that the terminal sends the signal, or
        a signal by its name ("SIGTERM")."""
        if how.startswith("C-"):
            self.send(how)
        else:
            os.kill(self.pid, getattr(signal, how))

    def send_bytes(self, data):
        self.tmux("send-keys", "-H", *(f"{b:02x}" for b in data))

    def output(self):
        """Everything the program wrote to the terminal so far, as far as
        the pane's copy has come (it may lag behind the screen)."""
        try:
            with open(self.log, "rb") as f:
                return f.read()
        except OSError:
            return b""

    def file(self, name):
        try:
            with open(os.path.join(self.dir, name)) as f:
                return f.read()
        except OSError:
            return None

    def state(self):
        """The program's state letter ("T" when stopped), or None once it
        is gone."""
        if self.pid is None:
            return None
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            return None

    def alive(self):
        return self.state() not in (None, "Z", "X")

    def wait_exit(self, timeout=5.0):
        """The program's exit status as the shell saw it."""
        return int(wait_for("the program's end", lambda: self.file("status"), timeout))

    def close(self):
        if self.alive():
            try:
                os.kill(self.pid, signal.SIGKILL)
            except OSError:
                pass
        if self.control:
            self.control.close()
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


SHELLS = {"bash": "bash --norc --noprofile -i", "dash": "dash -i"}


def in_shell(env, shell="bash", command='"$MERONG"'):
    """A Tmux with an interactive shell, where a user has typed `command` at
    its prompt, as one does: job control is the shell's."""
    term = Tmux(f"exec env PS1='$ ' {SHELLS[shell]}", env=env, started=False)
    try:
        wait_for(f"{shell}'s prompt", lambda: term.screen().find("$"))
        term.send(command, "Enter")
        term.wait_program()
    except BaseException:
        term.close()
        raise
    return term
