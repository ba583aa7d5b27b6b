"""What the README and docs/ name is there: the make targets they tell a
reader to type, the files and functions docs/design.md points to, every link
and picture; every picture is shown somewhere, and what a page says a task
installs is what scripts/deps installs for it."""

import glob
import os
import re
import subprocess
import unittest

import harness

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PAGES = ["README.md", *sorted(os.path.relpath(p, ROOT)
                              for p in glob.glob(os.path.join(ROOT, "docs", "*.md")))]
PICTURES = "docs/pictures"


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def code(page):
    """The page's code: its code spans, and its indented and fenced blocks,
    line by line."""
    text = read(page)
    fenced = re.findall(r"^```[^\n]*\n(.*?)^```", text, flags=re.M | re.S)
    text = re.sub(r"^```[^\n]*\n.*?^```", "", text, flags=re.M | re.S)
    blocks = [line[4:] for line in text.splitlines() if line.startswith("    ")]
    spans = [" ".join(span.split()) for span in re.findall(r"`([^`]+)`", text)]
    return [line for block in fenced for line in block.splitlines()] + blocks + spans


def make_commands(page):
    """Each `make TARGET [VARIABLE=value ...]` the page tells a reader to type:
    (target, variables)."""
    commands = []
    for line in code(page):
        line = line.split("#", 1)[0]
        assignments = r"((?:\s+[A-Z_]+=\S*)*)"
        for match in re.finditer(rf"(?:^|[\s;&(])make{assignments}\s+([a-z][a-z-]*){assignments}", line):
            before, target, after = match.groups()
            variables = re.findall(r"([A-Z_]+)=", before + after)
            commands.append((target, variables))
    return commands


def makefile_targets():
    """The Makefile's own targets: what it declares phony."""
    phony = re.search(r"^\.PHONY:((?:.*\\\n)*.*)$", read("Makefile"), flags=re.M).group(1)
    return set(phony.replace("\\\n", " ").split())


def slug(heading):
    """The anchor a heading gets, as GitHub makes them."""
    text = re.sub(r"[`*_]", "", heading).strip().lower()
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(page):
    return {slug(h) for h in re.findall(r"^#+\s+(.*)$", read(page), flags=re.M)}


def links(page):
    """Every link and picture of the page: (target, is_picture)."""
    text = read(page)
    text = re.sub(r"`[^`]*`", "", text)  # (code is not a link)
    return [(target, bang == "!") for bang, target in re.findall(r"(!?)\[[^\]]*\]\(([^)\s]+)\)", text)]


def project_files():
    """The project's files, but for what builds and tests make of them."""
    files = []
    for folder, subfolders, names in os.walk(ROOT):
        subfolders[:] = [d for d in subfolders
                         if d not in (".git", "build", "node_modules", "__pycache__")]
        files += [os.path.relpath(os.path.join(folder, n), ROOT) for n in names]
    return files


def installed_by(task):
    """The Debian packages scripts/deps installs for a task (where missing)."""
    deps = read("scripts/deps")
    lists = {name: items.split() for name, items in re.findall(r"^(\w+)=\(([^)]*)\)", deps, flags=re.M)}
    wanted = re.search(rf"^{task}\) wanted=\(([^)]*)\)", deps, flags=re.M).group(1)
    packages = {p for name in re.findall(r"\$\{(\w+)\[@\]\}", wanted) for p in lists[name]}
    # The whole suite's takes npm too, where Node.js came without it, and
    # what the Debian package is built with here and for each Raspberry Pi
    # (scripts/deps deb ARCH).
    if task == "test":
        packages |= {"npm", "build-essential", "crossbuild-essential-arm64",
                     "crossbuild-essential-armhf"}
    return packages


def lists_of_packages(page):
    """Each list the page gives of what `scripts/deps TASK` installs: (task,
    the packages it names). A list is the paragraph that names the task, and
    the items that follow it where it ends with a colon."""
    blocks = re.split(r"\n\s*\n", read(page))
    found = []
    for n, block in enumerate(blocks):
        block = " ".join(block.split())
        for task in re.findall(r"`scripts/deps (\w+)`", block):
            text = block
            if block.endswith(":") and n + 1 < len(blocks) and blocks[n + 1].startswith("- "):
                text += " " + blocks[n + 1]
            spans = re.findall(r"`([^`]+)`", text)
            found.append((task, {s for s in spans if re.fullmatch(r"[a-z0-9][a-z0-9+.-]+", s)}))
    return found


class MakeTargets(unittest.TestCase):
    def test_every_make_command_in_the_docs_is_one_the_makefile_has(self):
        makefile = read("Makefile")
        commands = {}
        for page in PAGES:
            for target, variables in make_commands(page):
                commands.setdefault(target, (page, set()))[1].update(variables)
        for target, (page, variables) in sorted(commands.items()):
            with self.subTest(page=page, target=target):
                dry = subprocess.run(["make", "-n", "-C", ROOT, target], capture_output=True, text=True)
                self.assertEqual(dry.returncode, 0, dry.stderr)
                for variable in sorted(variables):
                    self.assertRegex(makefile, rf"(?m)\$\({variable}\)|^{variable} \?=", variable)

    def test_the_building_page_names_every_target(self):
        named = {target for target, _ in make_commands("docs/building.md")}
        # (all is the default, make alone.)
        self.assertEqual(makefile_targets() - {"all"} - named, set())


class Design(unittest.TestCase):
    """docs/design.md points a newcomer to files and functions: each is
    where it says, under the folder its section is about."""

    def test_every_file_and_function_it_names_is_there(self):
        files = project_files()
        names = {os.path.basename(f) for f in files}
        stems = {os.path.splitext(n)[0] for n in names}
        code_files = [f for f in files if f.startswith(("src/", "common/", "posix/", "web/"))
                      and f.endswith((".cpp", ".h", ".js"))]
        program = "\n".join(read(f) for f in code_files)
        build = "\n".join(read(f) for f in files
                          if os.path.basename(f) in ("CMakeLists.txt", "CMakePresets.json", "Makefile"))
        folder = ""
        for line in read("docs/design.md").splitlines():
            heading = re.match(r"^## .*?(?:`([^`]+/)`)?$", line)
            if heading:
                folder = heading.group(1) or ""
                continue
            for span in re.findall(r"`([^`]+)`", line):
                with self.subTest(span):
                    if span.startswith("make "):
                        continue  # (a command: MakeTargets)
                    if "/" in span or re.search(r"\w\.[a-z]+$", span):
                        self.assertTrue(self.is_file(span, folder, names, build), span)
                    elif re.fullmatch(r"\w+\(.+\)", span):  # a call, as the code makes it
                        self.assertIn(span, program)
                    elif re.fullmatch(r"\w+(\(\))?", span):  # a function, or a file or target's name
                        name = span.removesuffix("()")
                        self.assertTrue(re.search(rf"\b{name}\s*\(", program) or name in stems
                                        or re.search(rf"\b{name}\b", build), span)
                    elif not span.startswith((".", "#", "-")):
                        self.assertTrue(span in stems or span in build, span)

    @staticmethod
    def is_file(span, folder, names, build):
        for base in ("", folder, "posix/"):
            if os.path.exists(os.path.join(ROOT, base, span)):
                return True
        if "/" in span:
            return False
        if span.endswith(".so"):  # a module the build makes
            return re.search(rf"add_library\({re.escape(span[:-3])} MODULE", build) is not None
        return span in names


class Harness(unittest.TestCase):
    def test_its_package_says_what_each_module_holds(self):
        # (As tests.md says it does.)
        for name in sorted(os.listdir(os.path.join(ROOT, "tests", "harness"))):
            stem, extension = os.path.splitext(name)
            if extension in (".py", ".cpp") and stem != "__init__":
                with self.subTest(name):
                    self.assertRegex(harness.__doc__, rf"(?m)^    {stem} |\b{re.escape(name)}\b")


class Packages(unittest.TestCase):
    def test_what_a_page_says_a_task_installs_is_what_it_installs(self):
        for page in PAGES:
            for task, named in lists_of_packages(page):
                with self.subTest(page=page, task=task):
                    self.assertEqual(named, installed_by(task))


class Links(unittest.TestCase):
    def test_every_link_and_picture_resolves(self):
        for page in PAGES:
            for target, _ in links(page):
                if re.match(r"[a-z]+:", target):
                    continue  # (outside the project)
                with self.subTest(page=page, target=target):
                    path, _, anchor = target.partition("#")
                    path = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
                    self.assertTrue(os.path.exists(os.path.join(ROOT, path)), path)
                    if anchor:
                        self.assertIn(anchor, anchors(path))

    def test_every_picture_is_shown(self):
        shown = {os.path.normpath(os.path.join(os.path.dirname(page), target))
                 for page in PAGES for target, picture in links(page) if picture}
        for name in sorted(os.listdir(os.path.join(ROOT, PICTURES))):
            with self.subTest(name):
                self.assertIn(f"{PICTURES}/{name}", shown)


if __name__ == "__main__":
    unittest.main()
