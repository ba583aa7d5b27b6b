"""Waiting for what a test expects to see, within a bound."""

import time

# How often a test looks again at what it waits for: often enough to see each
# two-second stage several times, seldom enough that many scenarios side by
# side leave the machine to the programs.
POLL = 0.1


def wait_for(what, check, timeout=10.0, interval=POLL, seen=None):
    """Polls check() until it returns something true, and returns that. On a
    time-out, what seen() returns says what there was instead."""
    deadline = time.monotonic() + timeout
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            instead = f"; instead:\n{seen()}" if seen else ""
            raise AssertionError(f"timed out waiting for {what}{instead}")
        time.sleep(interval)
