"""The program under test, and what tests need to run it."""

import os
import shutil
import signal
import subprocess
import tempfile

MERONG = os.environ.get("MERONG", "merong")
GREETING_UTF8 = {"ko": "당신은...", "en": "´ç½ÅÀº..."}
# The OK button as Windows in a language labels it, where it is not "OK".
OK_LABELS = {"ko": "확인", "es": "Aceptar"}


def button(env=None):
    """The terminal box's OK button as drawn under the locale that the
    environment `env` gives the program (LC_ALL, then LC_MESSAGES, then
    LANG)."""
    env = env or {}
    locale = next((env[k] for k in ("LC_ALL", "LC_MESSAGES", "LANG") if env.get(k)), "C")
    language = locale.split(".")[0].split("_")[0]
    return f"[ {OK_LABELS.get(language, 'OK')} ]"


def make_locale(folder, name, source, charset):
    """Makes the locale `name` in `folder` (for LOCPATH) from the C library's
    definition `source` in `charset`: a test needs no locale of the
    system's. Where MERONG_LOCALES names a folder, each locale is compiled
    there once for the C library in use (a second or more of the
    processor), and `folder` links to it."""
    def localedef(target):
        subprocess.run(["localedef", "-c", "-i", source, "-f", charset, target], check=True,
                       capture_output=True)

    cache = os.environ.get("MERONG_LOCALES")
    if not cache:
        localedef(os.path.join(folder, name))
        return
    libc = os.confstr("CS_GNU_LIBC_VERSION").replace(" ", "-")
    compiled = os.path.join(cache, libc, f"{source}.{charset}")
    if not os.path.isdir(compiled):
        os.makedirs(os.path.dirname(compiled), exist_ok=True)
        # Made aside and moved in whole: a test beside this one that
        # compiles it too finds it complete, or not at all.
        aside = tempfile.mkdtemp(dir=os.path.dirname(compiled))
        localedef(os.path.join(aside, "locale"))
        try:
            os.rename(os.path.join(aside, "locale"), compiled)
        except OSError:  # the other test's came first
            pass
        shutil.rmtree(aside)
    os.symlink(compiled, os.path.join(folder, name))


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


def pause_env(moment, folder):
    """What the program's environment takes for the pause library
    (tests/harness/pause.cpp) to hold it at `moment`, with its files in
    `folder`."""
    return {"LD_PRELOAD": os.environ["MERONG_PAUSE_LIBRARY"], "MERONG_PAUSE_AT": moment,
            "MERONG_PAUSE_DIR": folder}


class HeldSleeps:
    """The program's sleeps, each held once it is over until the test lets
    it go (the pause library, preloaded, with `env` in the program's
    environment): a stage stays on the screen until the test has seen it,
    however slowly a busy machine lets the test look."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="merong-pause-")
        self.env = pause_env("sleeps", self.folder)

    def let_go(self, n):
        """Lets the n-th sleep (from 1) go on, once it is over."""
        open(os.path.join(self.folder, f"wake-{n}"), "w").close()

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
