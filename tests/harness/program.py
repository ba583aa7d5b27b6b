"""The program under test, and what tests need to run it."""

import os
import signal
import subprocess

MERONG = os.environ.get("MERONG", "merong")
GREETING_UTF8 = {"ko": "당신은...", "en": "´ç½ÅÀº..."}


def make_locale(folder, name, source, charset):
    """Makes the locale `name` in `folder` (for LOCPATH) from the C library's
    definition `source` in `charset`: a test needs no locale of the
    system's."""
    subprocess.run(["localedef", "-c", "-i", source, "-f", charset, os.path.join(folder, name)],
                   check=True, capture_output=True)


def default_signals():
    """Every signal as a terminal gives its shell's jobs: none ignored nor
    caught. (This process may have been started with SIGINT and SIGQUIT
    ignored, as a script's background job is; Python ignores SIGPIPE and
    SIGXFSZ.) For a child about to start the program."""
    for number in signal.valid_signals():
        if number not in (signal.SIGKILL, signal.SIGSTOP):
            try:
                signal.signal(number, signal.SIG_DFL)
            except (OSError, ValueError):
                pass


def shquote(s):
    return "'" + str(s).replace("'", "'\\''") + "'"
