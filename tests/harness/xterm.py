"""The program in xterm, a real terminal emulator on a real X server: what
the screen shows, to the pixel, including the cells nothing was written to;
and its text, as xterm itself dumps it."""

import glob
import html
import os
import re
import shutil
import subprocess
import tempfile
import uuid

from harness.program import MERONG
from harness.wait import wait_for

# The colours xterm gives the ANSI palette here, set so that a test can
# recognise them in a screenshot.
PALETTE = {"blue": "#0000ee", "green": "#00cd00", "dark yellow": "#cdcd00", "grey": "#e5e5e5"}
RESOURCES = ["*color4: " + PALETTE["blue"], "*color2: " + PALETTE["green"],
             "*color3: " + PALETTE["dark yellow"], "*color7: " + PALETTE["grey"],
             "*background: black", "*foreground: grey", "*cursorColor: grey",
             # F12 has xterm write what it shows to a file, as text.
             "*VT100.translations: #override <Key>F12: dump-html()"]


class Xterm:
    """xterm on the X server x, 80x24, in its own locale (UTF-8 unless said
    otherwise) and with its own options, running the program with `env` and
    no display (so that its boxes are drawn on the terminal); `own_env` is
    xterm's own, not the program's."""

    def __init__(self, x, env, locale="C.UTF-8", options=(), own_env=None):
        self.x = x
        self.title = f"merong-{uuid.uuid4().hex[:8]}"
        self.folder = tempfile.mkdtemp(prefix="merong-xterm-")
        argv = ["xterm", "-T", self.title, "-geometry", "80x24", "-fa", "DejaVu Sans Mono",
                "-fd", "NanumGothicCoding", "-fs", "12", "+sb", "-b", "0", *options]
        for resource in RESOURCES:
            argv += ["-xrm", resource]
        argv += ["-e", "env", "-u", "DISPLAY", "-u", "LC_ALL", "-u", "LD_PRELOAD",
                 *(f"{k}={v}" for k, v in env.items()), os.path.abspath(MERONG)]
        own = dict(os.environ, **x.env(), LC_ALL=locale, **(own_env or {}))
        self.process = subprocess.Popen(argv, env=own, cwd=self.folder, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            self.window = wait_for("xterm's window", lambda: x.windows(self.title))[0]
        except BaseException:
            self.close()
            raise

    def key(self, key):
        self.x.run("xdotool", "windowfocus", "--sync", str(self.window), "key", key)

    def click(self, x, y):
        """A click of the first button at (x, y) of the window."""
        self.x.run("xdotool", "mousemove", "--window", str(self.window), str(x), str(y),
                   "sleep", "0.1", "mousedown", "1", "sleep", "0.1", "mouseup", "1")

    def text(self):
        """The rows xterm shows, as text."""
        for old in glob.glob(os.path.join(self.folder, "*.xhtml")):
            os.remove(old)
        self.key("F12")
        page = wait_for("xterm's dump", self._whole_dump).decode("utf-8")
        # A line of the page for each row, of a span for each run of colours.
        rows = page.split("<pre>", 1)[1].split("</pre>", 1)[0].split("\n")
        return [html.unescape(re.sub(r"<[^>]*>", "", row)).replace("\xa0", " ") for row in rows]

    def _whole_dump(self):
        """The page xterm dumped, once it has written all of it: xterm
        writes it a buffer at a time, and may be anywhere in it."""
        for dump in glob.glob(os.path.join(self.folder, "*.xhtml")):
            with open(dump, "rb") as f:
                page = f.read()
            if page.rstrip().endswith(b"</html>"):
                return page
        return None

    def share(self, path, colour):
        """Takes a screenshot into path; the share of its pixels in colour."""
        self.x.screenshot(path, self.window)
        return float(subprocess.run(
            ["convert", path, "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque",
             colour, "-format", "%[fx:mean]", "info:"],
            check=True, capture_output=True, text=True).stdout)

    def box_rows(self, path):
        """Takes a screenshot into path; for each of the 24 rows of cells the
        box covers (where its grey or blue is), the first and last such
        pixel. A box drawn as the terminal meant it is a rectangle: one
        pair for all its rows."""
        self.x.screenshot(path, self.window)
        ppm = subprocess.run(["convert", path, "ppm:-"], check=True, capture_output=True).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", ppm)
        width, height = int(header.group(1)), int(header.group(2))
        pixels = ppm[header.end():]
        box = {bytes.fromhex(PALETTE[c][1:]) for c in ("grey", "blue")}
        rows = {}
        for y in range(height):
            line = pixels[y * width * 3:(y + 1) * width * 3]
            xs = [x for x in range(width) if line[x * 3:x * 3 + 3] in box]
            if xs:
                row = y * 24 // height
                first, last = rows.get(row, (xs[0], xs[-1]))
                rows[row] = (min(first, xs[0]), max(last, xs[-1]))
        return rows

    def close(self):
        try:
            os.killpg(self.process.pid, 9)
        except OSError:
            pass
        self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
