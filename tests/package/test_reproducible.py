"""The same source makes the same artefacts, byte for byte, wherever it is
built: anybody can check a download against the source. What "make test"
built here (make deb, make windows and its zip) is checked against the same
source built again in a folder of another name."""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
VERSION = os.environ.get("MERONG_VERSION", "")
ARCH = os.environ.get("MERONG_DEB_ARCH", "amd64")
DEB = f"build/deb/{ARCH}"
# The source package, the Debian package and its debugging symbols (which
# hold the build's paths, if anything does), merong.exe and its zip.
ARTEFACTS = [f"{DEB}/merong_{VERSION}.dsc", f"{DEB}/merong_{VERSION}.tar.xz",
             f"{DEB}/merong_{VERSION}_{ARCH}.deb", f"{DEB}/merong-dbgsym_{VERSION}_{ARCH}.deb",
             "build/windows/merong.exe", f"build/windows/merong-{VERSION}-win64.zip"]


def build(source, epoch):
    """The Debian package (make deb) and merong.exe and its zip, built from a
    copy of the source in the folder `source`."""
    files = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                           cwd=ROOT, check=True, capture_output=True).stdout.decode().split("\0")
    for name in filter(None, files):
        if os.path.isfile(os.path.join(ROOT, name)):
            os.makedirs(os.path.join(source, os.path.dirname(name)), exist_ok=True)
            shutil.copy2(os.path.join(ROOT, name), os.path.join(source, name))
    env = dict(os.environ, SOURCE_DATE_EPOCH=epoch)
    for step, folder in [(["make", "--no-print-directory", "deb"], source),
                         (["cmake", "--preset", "windows", "-DBUILD_TESTING=OFF"], source),
                         (["cmake", "--build", "--preset", "windows", "--parallel"], source),
                         (["cpack"], os.path.join(source, "build", "windows"))]:
        done = subprocess.run(step, cwd=folder, env=env, capture_output=True, text=True)
        if done.returncode:
            raise AssertionError(f"{' '.join(step)} failed:\n{done.stdout}{done.stderr}")


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Reproducible(unittest.TestCase):
    def test_two_builds_in_two_folders_are_the_same(self):
        # The time "make" gives the builds: the last commit's.
        epoch = os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
            ["git", "log", "-1", "--format=%ct"], cwd=ROOT, check=True, capture_output=True,
            text=True).stdout.strip()
        folder = tempfile.mkdtemp(prefix="merong-elsewhere-")
        self.addCleanup(shutil.rmtree, folder)
        source = os.path.join(folder, "source")
        build(source, epoch)
        for artefact in ARTEFACTS:
            with self.subTest(artefact):
                here = os.path.join(ROOT, artefact)
                self.assertTrue(os.path.exists(here), f"{artefact}: not built here (make test builds it)")
                there = read(os.path.join(source, artefact))
                self.assertEqual(read(here), there, f"{artefact} differs between the two builds "
                                 "(or has changed since make test built it here)")
                # Nor does it say where it was built.
                self.assertNotIn(os.path.basename(folder).encode(), there)


if __name__ == "__main__":
    unittest.main()
