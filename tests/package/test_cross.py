"""The program cross-built for another architecture (a Debian package of
it, MERONG_DEB), run under qemu-user on this machine: the installed
program's scenario."""

import os
import shutil
import subprocess
import tempfile
import unittest

from test_installed import scenario

DEB = os.environ.get("MERONG_DEB", "")
# Debian's names for the machines, qemu's for the same.
QEMU = {"arm64": "aarch64", "armhf": "arm", "amd64": "x86_64", "i386": "i386"}


class CrossBuilt(unittest.TestCase):
    def test_under_qemu_user(self):
        arch = subprocess.run(["dpkg-deb", "-f", DEB, "Architecture"], check=True,
                              capture_output=True, text=True).stdout.strip()
        qemu = next(filter(None, (shutil.which(f"qemu-{QEMU[arch]}{kind}")
                                  for kind in ["-static", ""])), None)
        self.assertIsNotNone(qemu, f"no qemu-user for {arch}")
        unpacked = tempfile.mkdtemp(prefix=f"merong-{arch}-")
        self.addCleanup(shutil.rmtree, unpacked)
        subprocess.run(["dpkg-deb", "-x", DEB, unpacked], check=True)
        program = os.path.join(unpacked, "usr/games/merong")
        # Truly another machine's program: it would not run here by itself.
        header = subprocess.run(["readelf", "-h", program], check=True, capture_output=True,
                                text=True).stdout
        self.assertRegex(header, {"arm64": r"Machine:\s+AArch64", "armhf": r"Machine:\s+ARM\n",
                                  }.get(arch, "Machine:"))
        # Its libraries are this machine's copies for that architecture
        # (multiarch), found by its own loader under qemu.
        scenario(self, f'"$QEMU" "$MERONG"', {"QEMU": qemu, "MERONG": program})


if __name__ == "__main__":
    unittest.main()
