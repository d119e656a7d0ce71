#!/usr/bin/env python3
"""The views of prando on a copy of examples/, run as a user runs them.

  level_views_test.py PRANDO EXAMPLES_DIR           the picture parsed, --show, --diff
  level_views_test.py --browser PRANDO EXAMPLES_DIR  the picture rendered by chromium

The picture of `prando --svg pic.svg 1-3` is read with an XML parser and
its cells compared with the level files that `prando 1-3` writes; --show is
run on a pseudo-terminal and into a pipe; -n --diff after the export's
brick: is renamed stone:. With --browser, headless chromium (found on PATH,
or named by LEVEL_TOOLS_CHROMIUM) takes a screenshot of the picture and the
pixels at known cells must have their objects' colours; without chromium
the test is skipped (exit status 77).
"""
import os
import pty
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

SVG = "{http://www.w3.org/2000/svg}"
PRANDO = ""
EXAMPLES = ""
ESCAPE = re.compile(r"\x1b\[[0-9;]*m")


def lay_out_sample(folder):
    """The sample's export, drawing and LEVEL02.LEV in `folder`, the export
    newer than its drawing, so that no run asks for the converter."""
    for name in ("LEV01-10.TXT", "LEV01-10.DRW", "LEVEL02.LEV"):
        shutil.copyfile(os.path.join(EXAMPLES, name), os.path.join(folder, name))
    os.utime(os.path.join(folder, "LEV01-10.DRW"), (1700000000, 1700000000))
    os.utime(os.path.join(folder, "LEV01-10.TXT"), (1700000100, 1700000100))


def run_prando(folder, *arguments, **options):
    return subprocess.run([PRANDO, *arguments], cwd=folder, capture_output=True, timeout=60, **options)


def level_file_grid(path):
    """The 330 names of the background block of the level file at `path`,
    row by row, read as a designer reads them: the entries of its .db lines."""
    with open(path, encoding="ascii", newline="") as level_file:
        lines = level_file.read().split("\r\n")
    start = next(k for k, line in enumerate(lines) if line.startswith(";-----START OF BACKGROUND DATA"))
    end = next(k for k in range(start, len(lines)) if lines[k].startswith(";-----END OF BACKGROUND"))
    names = []
    for line in lines[start + 1:end]:
        line = line.strip()
        if line.startswith(".db"):
            names += [name.strip() for name in line[3:].split(",")]
    assert len(names) == 330, f"{path}: {len(names)} names"
    return names


def picture_cells(svg_path):
    """The picture parsed: the root element, and for each background group
    (by id) its cells by (row, column): (object, fill, title, rect)."""
    root = ElementTree.parse(svg_path).getroot()
    groups = {}
    for group in root.iter(SVG + "g"):
        cells = {}
        for rect in group.findall(SVG + "rect"):
            if "data-row" not in rect.attrib:
                continue
            key = (int(rect.get("data-row")), int(rect.get("data-column")))
            cells[key] = (rect.get("data-object"), rect.get("fill"), rect.findtext(SVG + "title"), rect)
        if cells:
            groups[group.get("id")] = cells
    return root, groups


class InASampleFolder(unittest.TestCase):
    """Each test in a folder of its own holding the sample (self.folder)."""
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = self.scratch.name
        lay_out_sample(self.folder)

    def tearDown(self):
        self.scratch.cleanup()


class Picture(InASampleFolder):
    def test_each_cell_is_the_level_files_after_a_real_run(self):
        pictured = run_prando(self.folder, "--svg", "pic.svg", "1-3")
        self.assertEqual((pictured.returncode, pictured.stdout), (0, b""), pictured.stderr)
        # Nothing but the picture is written.
        self.assertEqual(sorted(os.listdir(self.folder)), ["LEV01-10.DRW", "LEV01-10.TXT", "LEVEL02.LEV", "pic.svg"])
        written = run_prando(self.folder, "-q", "1-3")
        self.assertEqual(written.returncode, 0, written.stderr)

        root, groups = picture_cells(os.path.join(self.folder, "pic.svg"))
        self.assertEqual(root.tag, SVG + "svg")
        self.assertRegex(root.get("viewBox"), r"^0 0 \d+ \d+$")
        self.assertNotIn("width", root.attrib)  # scaled to fit wherever it is shown
        self.assertEqual(list(groups), ["level01", "level02", "level03"])
        objects_drawn = set()
        for name, cells in groups.items():
            grid = level_file_grid(os.path.join(self.folder, name.upper() + ".LEV"))
            self.assertEqual(len(cells), 330, name)
            for row in range(1, 12):
                for column in range(1, 31):
                    object_name, fill, title, _ = cells[(row, column)]
                    self.assertEqual(object_name, grid[(row - 1) * 30 + column - 1], (name, row, column))
                    self.assertEqual(title, f"{name} row {row} column {column}: {object_name}")
                    objects_drawn.add((object_name, fill))
            group = root.find(f".//{SVG}g[@id='{name}']")
            self.assertIn(name, [text.text for text in group.iter(SVG + "text")])
        # One colour an object, EMPTY's light, and every object in the legend.
        colours = dict(objects_drawn)
        self.assertEqual(len(colours), len(objects_drawn))
        self.assertEqual(len(set(colours.values())), len(colours))
        self.assertGreater(sum(int(colours["EMPTY"][k:k + 2], 16) for k in (1, 3, 5)), 3 * 200)
        legend = root.find(f".//{SVG}g[@id='legend']")
        self.assertEqual({text.text for text in legend.iter(SVG + "text")}, set(colours))

    def test_the_readme_shows_the_picture_the_tool_makes(self):
        top = os.path.dirname(EXAMPLES)
        made = os.path.join(self.folder, "level02.svg")
        result = run_prando(top, "--svg", made, "--export", "examples/LEV01-10.TXT", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(made, "rb") as picture, open(os.path.join(top, "docs", "level02.svg"), "rb") as kept:
            self.assertEqual(picture.read(), kept.read(), "docs/level02.svg is not what the README's command makes")

    def test_colours_stay_from_picture_to_picture(self):
        for arguments in (["--svg", "all.svg", "1-3"], ["--svg", "two.svg", "2"]):
            self.assertEqual(run_prando(self.folder, *arguments).returncode, 0)
        _, everything = picture_cells(os.path.join(self.folder, "all.svg"))
        _, alone = picture_cells(os.path.join(self.folder, "two.svg"))
        def drawn(cells):
            return {key: cell[:3] for key, cell in cells.items()}
        self.assertEqual(drawn(alone["level02"]), drawn(everything["level02"]))


class Show(InASampleFolder):
    def on_terminal(self, environment):
        """What `prando --show 2` shows on a pseudo-terminal."""
        terminal, tool_side = pty.openpty()
        env = {key: value for key, value in os.environ.items() if key not in ("NO_COLOR", "COLORTERM", "TERM")}
        env.update(environment)
        tool = subprocess.Popen([PRANDO, "--show", "2"], cwd=self.folder, stdout=tool_side, stderr=tool_side,
                                env=env)
        os.close(tool_side)
        shown = b""
        while True:
            try:
                chunk = os.read(terminal, 4096)
            except OSError:  # the tool side is closed
                break
            if not chunk:
                break
            shown += chunk
        os.close(terminal)
        self.assertEqual(tool.wait(timeout=60), 0)
        return shown.decode("utf-8").replace("\r\n", "\n")

    def test_cells_are_coloured_on_a_terminal_and_plain_otherwise(self):
        piped = run_prando(self.folder, "--show", "2", env={**os.environ, "TERM": "xterm-256color"})
        self.assertEqual(piped.returncode, 0, piped.stderr)
        plain = piped.stdout.decode("ascii")
        self.assertNotIn("\x1b", plain)
        lines = plain.splitlines()
        self.assertEqual(lines[0], "level02  LEVEL02.LEV from LEV01-10.TXT")
        rows = [line for line in lines if re.match(r"^[ \d]{3}  \S( \S){29}$", line)]
        self.assertEqual(len(rows), 11)
        grid = [cell for row in rows for cell in row[5:].split(" ")]
        self.assertEqual(len(grid), 330)
        keys = dict(re.findall(r"(\S) (\S+)", lines[-1]))
        level02 = level_file_grid(os.path.join(EXAMPLES_AFTER_RUN, "LEVEL02.LEV"))
        self.assertEqual([keys[key] for key in grid], level02)

        coloured = self.on_terminal({"TERM": "xterm-256color"})
        self.assertIn("\x1b[", coloured)
        self.assertRegex(coloured, r"48;5;\d+m")
        self.assertEqual(ESCAPE.sub("", coloured).count("\n"), plain.count("\n"))
        for line in ESCAPE.sub("", coloured).splitlines():
            self.assertLessEqual(len(line), 80, line)
        self.assertRegex(self.on_terminal({"TERM": "xterm", "COLORTERM": "truecolor"}), r"48;2;\d+;\d+;\d+m")
        for setting in ({"TERM": "xterm", "NO_COLOR": "1"}, {"TERM": "dumb"}):
            self.assertEqual(self.on_terminal(setting), plain, setting)


class Diff(unittest.TestCase):
    def test_a_renamed_object_changes_every_cell_of_it(self):
        with tempfile.TemporaryDirectory() as folder:
            lay_out_sample(folder)
            self.assertEqual(run_prando(folder, "-q", "1-3").returncode, 0)
            export = os.path.join(folder, "LEV01-10.TXT")
            with open(export, "rb") as text:
                renamed = text.read().replace(b"\nbrick:", b"\nstone:")
            with open(export, "wb") as text:
                text.write(renamed)
            result = run_prando(folder, "-n", "--diff", "2")
            self.assertEqual(result.returncode, 0, result.stderr)
            lines = result.stdout.decode("ascii").splitlines()
            verdict = lines.index("LEVEL02.LEV would change from line 35.")
            changes = lines[verdict + 1:]
            grid = level_file_grid(os.path.join(folder, "LEVEL02.LEV"))
            bricks = [f"LEVEL02.LEV: row {k // 30 + 1}, column {k % 30 + 1}: BRICK -> STONE"
                      for k, name in enumerate(grid) if name == "BRICK"]
            self.assertEqual(len(bricks), 44)
            self.assertEqual(changes, bricks)


def png_pixels(path):
    """The pixels of an 8-bit RGB or RGBA PNG, as rows of (r, g, b)."""
    with open(path, "rb") as png:
        data = png.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, chunks, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks += body
        at += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    assert depth == 8 and colour_type in (2, 6) and interlace == 0, header
    channels = 3 if colour_type == 2 else 4
    raw = zlib.decompress(chunks)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            up_left = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - up_left
                best = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - up_left), 2, up_left))
                line[x] = (line[x] + best[2]) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return rows


def find_chromium():
    named = os.environ.get("LEVEL_TOOLS_CHROMIUM")
    if named:
        return named
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    return None


class Browser(unittest.TestCase):
    def test_the_cells_have_their_colours_on_the_screen(self):
        chromium = find_chromium()
        with tempfile.TemporaryDirectory() as folder:
            lay_out_sample(folder)
            self.assertEqual(run_prando(folder, "--svg", "pic.svg", "1-3").returncode, 0)
            svg_path = os.path.join(folder, "pic.svg")
            root, groups = picture_cells(svg_path)
            width, height = 1000, 1200
            command = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                       "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                       "--force-device-scale-factor=1", f"--user-data-dir={os.path.join(folder, 'profile')}",
                       f"--window-size={width},{height}", f"--screenshot={os.path.join(folder, 'shot.png')}",
                       "file://" + svg_path]
            # Chromium's sandbox refuses to start as root; users are not root.
            if os.geteuid() == 0:
                command.insert(1, "--no-sandbox")
            shot = subprocess.run(command, capture_output=True, timeout=120)
            self.assertEqual(shot.returncode, 0, shot.stderr.decode(errors="replace")[-2000:])
            pixels = png_pixels(os.path.join(folder, "shot.png"))
            self.assertEqual((len(pixels[0]), len(pixels)), (width, height))
            # The picture is scaled to fit and centred (its viewBox, meet).
            _, _, view_width, view_height = (float(n) for n in root.get("viewBox").split())
            scale = min(width / view_width, height / view_height)
            left = (width - view_width * scale) / 2
            top = (height - view_height * scale) / 2
            # A cell of each object of level02, EMPTY too, and the corners.
            wanted = {}
            for (row, column), cell in sorted(groups["level02"].items()):
                wanted.setdefault(cell[0], (row, column))
            wanted["corner"] = (11, 30)
            self.assertGreaterEqual(len(wanted), 6)
            for what, (row, column) in sorted(wanted.items()):
                for name in ("level01", "level02", "level03"):
                    object_name, fill, _, rect = groups[name][(row, column)]
                    x = left + (float(rect.get("x")) + float(rect.get("width")) / 2) * scale
                    y = top + (float(rect.get("y")) + float(rect.get("height")) / 2) * scale
                    seen = pixels[int(y)][int(x)]
                    expected = tuple(int(fill[k:k + 2], 16) for k in (1, 3, 5))
                    self.assertTrue(all(abs(a - b) <= 2 for a, b in zip(seen, expected)),
                                    f"{name} row {row} column {column} ({object_name}): {seen} on the screen, "
                                    f"{expected} in the picture")


if __name__ == "__main__":
    browser = sys.argv[1:2] == ["--browser"]
    if browser:
        del sys.argv[1]
    PRANDO, EXAMPLES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if browser and find_chromium() is None:
        print("SKIPPED: chromium is not installed (Debian package chromium; "
              "bash scripts/install-deps.sh test installs it)")
        sys.exit(77)
    # The sample's level files as a real run leaves them, for --show.
    after_run = tempfile.TemporaryDirectory()
    EXAMPLES_AFTER_RUN = after_run.name
    lay_out_sample(EXAMPLES_AFTER_RUN)
    assert run_prando(EXAMPLES_AFTER_RUN, "-q", "1-3").returncode == 0
    suite = unittest.TestSuite()
    loader = unittest.TestLoader()
    for case in ([Browser] if browser else [Picture, Show, Diff]):
        suite.addTests(loader.loadTestsFromTestCase(case))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    after_run.cleanup()
    sys.exit(0 if result.wasSuccessful() else 1)
