"""Reports of a sanitized build of the program, when it is the one under
test: a test module that imports setUpModule and tearDownModule from here
fails on any report."""

import os
import shutil

SANITIZER_LOGS = os.environ.get("MERONG_SANITIZER_LOGS")


def setUpModule():
    if SANITIZER_LOGS:
        shutil.rmtree(SANITIZER_LOGS, ignore_errors=True)
        os.makedirs(SANITIZER_LOGS)


def tearDownModule():
    if SANITIZER_LOGS and os.listdir(SANITIZER_LOGS):
        reports = ""
        for name in sorted(os.listdir(SANITIZER_LOGS)):
            with open(os.path.join(SANITIZER_LOGS, name)) as f:
                reports += f.read()
        raise AssertionError("sanitizer reports:\n" + reports)
