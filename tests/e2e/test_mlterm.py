"""The terminal box in mlterm drawing characters of ambiguous width two
columns wide (-a 2), seen to the pixel: mlterm's erase of the whole screen
leaves the right end of a line that held such characters when the window
shrank, so the box writes every cell after a resize."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness.matrix import Record
from harness.program import MERONG
from harness.wait import wait_for
from harness.xserver import Xvfb

GREY = (229, 229, 229)  # mlterm's colour 7: the box's body


def pixels(x, window, folder):
    """The window's pixels: width, height, and rows of RGB triples."""
    path = os.path.join(folder, "shot.png")
    x.screenshot(path, window)
    width, height = (int(v) for v in subprocess.run(
        ["identify", "-format", "%w %h", path], check=True, capture_output=True,
        text=True).stdout.split())
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return width, height, [[tuple(raw[(y * width + i) * 3:(y * width + i) * 3 + 3])
                            for i in range(width)] for y in range(height)]


def grey_spans(shot):
    """The columns and the rows where the box's grey is, each as a sorted
    list."""
    _, _, rows = shot
    xs = {i for row in rows for i, p in enumerate(row) if p == GREY}
    ys = {y for y, row in enumerate(rows) if GREY in row}
    return sorted(xs), sorted(ys)


def gaps(values):
    """Whether the values leave a gap of more than a few pixels (text in the
    box's body leaves small ones)."""
    return any(b - a > 3 for a, b in zip(values, values[1:]))


class Mlterm(unittest.TestCase):
    def test_shrunk_under_the_box_leaves_nothing(self):
        case = {"terminal": "mlterm -a 2, shrunk under the greeting"}
        record = Record("terminals", "mlterm", [case])
        folder = tempfile.mkdtemp(prefix="merong-mlterm-")
        self.addCleanup(shutil.rmtree, folder, True)
        with Xvfb() as x:
            title = "merong-mlterm"
            process = subprocess.Popen(
                ["mlterm", "-a", "2", "-T", title, "-g", "80x24", "-e", "env", "-u", "DISPLAY",
                 "LANG=C.UTF-8", os.path.abspath(MERONG)],
                env=dict(os.environ, **x.env(), LANG="C.UTF-8"), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, start_new_session=True)
            try:
                window = wait_for("mlterm's window", lambda: x.windows(title))[0]
                before = wait_for("the greeting", lambda: grey_spans(pixels(x, window, folder))[0])
                _, _, width, height = x.geometry(window)
                x.run("xdotool", "windowsize", str(window), str(width * 2 // 3),
                      str(height * 2 // 3))
                wait_for("the box drawn again",
                         lambda: grey_spans(pixels(x, window, folder))[0] not in ([], before))
                time.sleep(1)  # whatever else is to come
                xs, ys = grey_spans(pixels(x, window, folder))
                self.assertTrue(xs)
                self.assertFalse(gaps(xs) or gaps(ys), "a piece of grey apart from the box: "
                                 f"columns {xs[0]}-{xs[-1]}, rows {ys[0]}-{ys[-1]}")
            finally:
                os.killpg(process.pid, 9)
                process.wait()
        record.held(case, "the box centred again, nothing of it left around")


if __name__ == "__main__":
    unittest.main()
