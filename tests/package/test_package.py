"""merong as users get it: installed into a prefix, as the Debian package
that debian/ makes (dpkg-buildpackage), and as a zip for Windows."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

from harness.boxes import DesktopBoxes, TerminalBoxes
from harness.program import GREETING_UTF8, HeldSleeps
from harness.scenario import run_to_taunting
from harness.tmux import Tmux
from harness.wait import wait_for
from harness.xserver import Xvfb

BUILD = os.environ.get("MERONG_BUILD", "")
DEB = os.environ.get("MERONG_DEB", "")
# The source tree the package was built in (its objects are under obj-*).
DEB_BUILD = os.path.abspath(os.environ.get("MERONG_DEB_BUILD", ""))
ZIP = os.environ.get("MERONG_ZIP", "")
KOREAN = {"LANG": "ko_KR.UTF-8"}


def run(*argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


class Installed(unittest.TestCase):
    def setUp(self):
        self.prefix = tempfile.mkdtemp(prefix="merong-prefix-")
        self.addCleanup(shutil.rmtree, self.prefix)
        run("cmake", "--install", BUILD, "--prefix", self.prefix)
        self.merong = os.path.join(self.prefix, "games", "merong")

    def test_what_is_installed(self):
        for path in ["games/merong", "lib/merong/merong-gtk.so", "share/man/man6/merong.6.gz",
                     "share/applications/merong.desktop", "share/doc/merong/copyright",
                     "share/icons/hicolor/scalable/apps/merong.svg"]:
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, path)), path)
        with open(os.path.join(self.prefix, "share/applications/merong.desktop")) as f:
            entry = f.read()
        # Started from a menu, it gets a terminal: its console.
        self.assertIn("\nTerminal=true\n", entry)
        self.assertIn("\nExec=merong\n", entry)
        self.assertIn("\nIcon=merong\n", entry)

    def test_manual_page_reads_under_any_locale(self):
        page = os.path.join(self.prefix, "share/man/man6/merong.6.gz")
        for lang in ["C", "C.UTF-8"]:
            with self.subTest(lang=lang):
                text = subprocess.run(["man", "-l", page], check=True, capture_output=True,
                                      text=True, env=dict(os.environ, LANG=lang, LC_ALL=lang,
                                                          MANWIDTH="80")).stdout
                for heading in ["NAME", "SYNOPSIS", "DESCRIPTION", "ENDING IT", "ENVIRONMENT",
                                "FILES"]:
                    self.assertIn(heading, text)
                # What the greeting says, and its bytes, whatever the terminal
                # can show; and what the program opens.
                flat = " ".join(text.split())
                for words in ["you are...", "B4 E7 BD C5 C0 BA 2E 2E 2E", "/dev/tty",
                              "merong-gtk.so", "Ctrl+Z", "fg"]:
                    self.assertIn(words, flat)

    def test_installed_program_runs_in_a_terminal(self):
        # (This test runs at a lower priority: each stage is held until it
        # has been seen.)
        with HeldSleeps() as sleeps, \
                Tmux(env=dict(KOREAN, MERONG=self.merong, **sleeps.env)) as term:
            run_to_taunting(self, term, TerminalBoxes(term), GREETING_UTF8["ko"], sleeps)

    def test_installed_program_finds_its_desktop_module(self):
        with Xvfb() as x, Tmux(env=dict(KOREAN, MERONG=self.merong, **x.env())) as term:
            DesktopBoxes(x).wait(1, GREETING_UTF8["ko"])
            self.assertNotIn(b"\x1b[?1049h", term.output())

    def test_the_desktop_module_only_from_where_no_other_user_could_plant_one(self):
        # A copy of the program, and a module of the tests' own where the
        # program looks for one, or beside it; the module says when it is
        # loaded. Where it is not, boxes are drawn on the terminal.
        cases = {
            # name: (mode of the copy's folder, who owns lib/merong, beside, loaded)
            "a tree of this user's under /tmp": (0o700, None, False, True),
            "beside the program": (0o777, None, True, False),
            "a tree anyone can write to": (0o777, None, False, False),
            "a sticky folder of its own, as /tmp is": (0o1777, None, False, True),
            "another user's lib/merong": (0o755, 65534, False, False),
        }
        for name, (mode, owner, beside, loaded) in cases.items():
            with self.subTest(case=name):
                if owner is not None and os.geteuid() != 0:
                    self.skipTest("only root can give a folder to another user")
                self.plant_and_run(mode, owner, beside, loaded)

    def plant_and_run(self, mode, owner, beside, loaded):
        folder = tempfile.mkdtemp(prefix="merong-planted-")
        self.addCleanup(shutil.rmtree, folder)
        os.makedirs(os.path.join(folder, "games"))
        modules = os.path.join(folder, "lib", "merong")
        os.makedirs(modules)
        shutil.copy(self.merong, os.path.join(folder, "games"))
        marker = os.path.join(folder, "loaded")
        source = os.path.join(folder, "merong-gtk.c")
        with open(source, "w") as f:
            f.write('#include <stdio.h>\n__attribute__((constructor)) static void at_load(void)'
                    f' {{ fclose(fopen("{marker}", "w")); }}\n'
                    'int merong_desktop_open(void) { return 1; }\n'
                    'void merong_desktop_message_box(const char *c, const char *t) {}\n')
        module = os.path.join(folder, "games" if beside else "lib/merong", "merong-gtk.so")
        run("cc", "-shared", "-fPIC", "-o", module, source)
        if owner is not None:
            os.chown(modules, owner, owner)
        os.chmod(folder, mode)
        with Xvfb() as x, Tmux(env=dict(KOREAN, MERONG=os.path.join(folder, "games", "merong"),
                                        **x.env())) as term:
            if loaded:
                wait_for("the module loaded", lambda: os.path.exists(marker))
            else:
                TerminalBoxes(term).wait(1, GREETING_UTF8["ko"])
        self.assertEqual(os.path.exists(marker), loaded)


def dpkg_shlibdeps(field, binary):
    """What dpkg-shlibdeps reads off a binary for a field of the package."""
    with tempfile.TemporaryDirectory() as tree:
        os.mkdir(os.path.join(tree, "debian"))
        open(os.path.join(tree, "debian", "control"), "w").close()
        out = subprocess.run(["dpkg-shlibdeps", "-O", f"-d{field}", f"-e{binary}"], cwd=tree,
                             check=True, capture_output=True, text=True).stdout
    return out.strip().split("=", 1)[1]


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.unpacked = tempfile.mkdtemp(prefix="merong-deb-")
        run("dpkg-deb", "-x", DEB, cls.unpacked)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.unpacked)

    def test_control_and_contents(self):
        self.assertEqual(run("dpkg-deb", "-f", DEB, "Package").strip(), "merong")
        self.assertEqual(run("dpkg-deb", "-f", DEB, "Section").strip(), "games")
        contents = run("dpkg-deb", "--contents", DEB)
        for path in ["./usr/games/merong", "./usr/lib/merong/merong-gtk.so",
                     "./usr/share/man/man6/merong.6.gz", "./usr/share/applications/merong.desktop",
                     "./usr/share/icons/hicolor/scalable/apps/merong.svg",
                     "./usr/share/doc/merong/copyright", "./usr/share/doc/merong/changelog.gz"]:
            self.assertRegex(contents, r"\s" + re.escape(path) + "\n")

    def test_relationships_are_what_the_binaries_need(self):
        program = os.path.join(self.unpacked, "usr/games/merong")
        module = os.path.join(self.unpacked, "usr/lib/merong/merong-gtk.so")
        self.assertEqual(run("dpkg-deb", "-f", DEB, "Depends").strip(),
                         dpkg_shlibdeps("Depends", program))
        # The program runs without GTK: what the module needs is recommended.
        recommends = run("dpkg-deb", "-f", DEB, "Recommends").strip()
        for relation in dpkg_shlibdeps("Recommends", module).split(", "):
            if not relation.startswith("libc6 "):
                self.assertIn(relation, recommends)
        self.assertIn("libgtk-3-0", recommends)
        self.assertIn("fonts-nanum", recommends)

    def test_binaries_are_hardened(self):
        # Arm's branch protection is no concern of an x86 build: newer
        # hardening-checks look for it on any.
        usage = subprocess.run(["hardening-check", "--help"], capture_output=True, text=True)
        checks = ["--nocfprotection"] + (["--nobranchprotection"]
                                          if "--nobranchprotection" in usage.stdout + usage.stderr
                                          else [])
        for binary in ["usr/games/merong", "usr/lib/merong/merong-gtk.so"]:
            with self.subTest(binary):
                # Control-flow protection is checked on our own objects below:
                # the linked file cannot carry its mark, as Debian 12's C
                # library start files (crt1.o, crti.o) lack it.
                report = subprocess.run(
                    ["hardening-check", *checks, os.path.join(self.unpacked, binary)],
                    capture_output=True, text=True)
                self.assertEqual(report.returncode, 0, report.stdout)
                self.assertRegex(report.stdout, r"Stack protected: yes")
                self.assertRegex(report.stdout, r"Immediate binding: yes")
        objects = [os.path.join(folder, name) for folder, _, names in os.walk(DEB_BUILD)
                   for name in names if name.endswith(".o") and "/tests/" not in folder
                   and "CompilerId" not in folder]
        self.assertTrue(objects)
        for obj in objects:
            self.assertIn("x86 feature: IBT, SHSTK", run("readelf", "-n", obj), obj)

    def test_lintian_is_clean_to_the_pedantic(self):
        # The source package and the binary one, as their .changes lists
        # them; what lintian gives as information is in docs/building.md.
        changes = DEB.replace(".deb", ".changes")
        report = subprocess.run(["lintian", "--allow-root", "--pedantic", "-E", changes],
                                capture_output=True, text=True)
        self.assertEqual(report.stdout.strip(), "")

    def test_installs_runs_from_the_path_and_removes_cleanly(self):
        # In a throwaway root with a dpkg database of its own: the machine's
        # own packages are never touched, and no root is needed. What the
        # package depends on is checked against this machine instead.
        root = tempfile.mkdtemp(prefix="merong-root-")
        self.addCleanup(shutil.rmtree, root)
        admin = os.path.join(root, "var/lib/dpkg")
        for folder in ["info", "updates"]:
            os.makedirs(os.path.join(admin, folder))
        for name in ["status", "available"]:
            open(os.path.join(admin, name), "w").close()
        dpkg = ["dpkg", f"--root={root}", f"--log={root}/dpkg.log", "--force-not-root",
                "--force-script-chrootless"]
        run(*dpkg, "--force-depends", "-i", DEB)
        for relation in run("dpkg-deb", "-f", DEB, "Depends").strip().split(", "):
            name, version = re.fullmatch(r"(\S+) \(>= (\S+)\)", relation).groups()
            have = run("dpkg-query", "-W", "-f=${Version}", name)
            self.assertEqual(subprocess.run(["dpkg", "--compare-versions", have, "ge", version])
                             .returncode, 0, f"{name} {have} is older than {version}")
        games = os.path.join(root, "usr/games")
        self.assertEqual(shutil.which("merong", path=games), os.path.join(games, "merong"))
        with Xvfb() as x, Tmux("merong", env=dict(KOREAN, PATH=f"{games}:/usr/bin:/bin",
                                                      **x.env())) as term:
            # The desktop module found where the package put it.
            DesktopBoxes(x).wait(1, GREETING_UTF8["ko"])
            self.assertNotIn(b"\x1b[?1049h", term.output())
        run(*dpkg, "-r", "merong")
        left = [os.path.join(folder, name) for folder, _, names in os.walk(os.path.join(root, "usr"))
                for name in names]
        self.assertEqual(left, [])
        status = subprocess.run(["dpkg", f"--root={root}", "-s", "merong"], capture_output=True)
        self.assertEqual(status.returncode, 1)


class WindowsZip(unittest.TestCase):
    def test_holds_the_executable_and_a_text_with_the_licence_and_the_executable_is_whole(self):
        with zipfile.ZipFile(ZIP) as z:
            self.assertEqual(sorted(z.namelist()), ["README.txt", "merong.exe"])
            root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
            with open(os.path.join(root, "LICENSE"), "rb") as licence:
                self.assertTrue(z.read("README.txt").endswith(licence.read()))
            folder = tempfile.mkdtemp()
            self.addCleanup(shutil.rmtree, folder)
            z.extract("merong.exe", folder)
        checks = subprocess.run(
            [sys.executable, "-m", "unittest", "test_image"], cwd=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"),
            env=dict(os.environ, MERONG_WINDOWS=folder), capture_output=True, text=True)
        self.assertEqual(checks.returncode, 0, checks.stderr)


if __name__ == "__main__":
    unittest.main()
