#!/usr/bin/env python3
"""Lists every #include in src/ that points up the layers, and fails when there is one.

The layers, from the bottom (a file may include its own layer and those below it):

  engine       src/terminal                      the terminal engine, no Qt
  foundation   src/util, src/models, src/localization, src/platform, src/config.*, src/build_info.*
  services     src/services
  interface    src/ui, then src/widgets, then src/dlg, then src/screens, then src/main.*

Inside the foundation the folders are ordered too (util, localization, models, platform), and
inside the interface each folder may use only the ones before it: a widget never opens a
dialog, a dialog never reaches into a screen. The build enforces the three big steps (each
layer is its own target); this script also checks the order inside them.

Usage: scripts/check_layers.py [SRC_DIR]
"""
import pathlib
import re
import sys

# Rank of each folder (or top-level file stem) of src/; higher may include lower or equal.
RANKS = {
    "terminal": 0,
    "util": 10, "config": 10, "build_info": 10,
    "localization": 11,
    "models": 12,
    "platform": 13,
    "services": 20,
    "ui": 30,
    "widgets": 31,
    "dlg": 32,
    "screens": 33,
    "main": 34,
}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.MULTILINE)


def part_of(path: pathlib.Path, src: pathlib.Path) -> str:
    relative = path.relative_to(src)
    return relative.parts[0] if len(relative.parts) > 1 else relative.name.split(".")[0]


def rank_of_include(target: str):
    head = target.split("/", 1)
    name = head[0] if len(head) > 1 else pathlib.PurePath(target).name.split(".")[0]
    return name, RANKS.get(name)


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src")
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".in") or not path.is_file():
            continue
        part = part_of(path, src)
        own = RANKS.get(part)
        if own is None:
            problems.append(f"{path.relative_to(src)}: in no layer ({part})")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            name, rank = rank_of_include(target)
            if rank is None:
                continue  # a file next to the includer, or generated (moc output, build settings)
            if rank > own:
                line = text.count("\n", 0, match.start()) + 1
                problems.append(f"src/{path.relative_to(src)}:{line}: {part} includes {target} ({name} is above it)")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) point upward", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
