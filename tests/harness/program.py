"""The program under test, and what tests need to run it."""

import os
import subprocess

MERONG = os.environ.get("MERONG", "merong")
GREETING_UTF8 = {"ko": "당신은...", "en": "´ç½ÅÀº..."}


def make_locale(folder, name, source, charset):
    """Makes the locale `name` in `folder` (for LOCPATH) from the C library's
    definition `source` in `charset`: a test needs no locale of the
    system's."""
    subprocess.run(["localedef", "-c", "-i", source, "-f", charset, os.path.join(folder, name)],
                   check=True, capture_output=True)


def shquote(s):
    return "'" + str(s).replace("'", "'\\''") + "'"
