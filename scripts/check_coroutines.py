#!/usr/bin/env python3
"""Lists every lambda written inside a co_await expression in src/ and tests/, and fails when
there is one.

g++ 12 (Debian 12's compiler, the one releases are built with) destroys such a lambda twice:

    co_await service.enable([self] { ... });   // the closure, and the QPointer in it, die twice

A closure that holds only pointers survives that unnoticed; one that holds a QPointer, a
QString or a shared pointer drops a reference it does not own, and the program corrupts its heap
later (at quit, in the case that found it). Naming the callback first is safe:

    std::function<void()> onToggle = [self] { ... };
    co_await service.enable(std::move(onToggle));

Usage: scripts/check_coroutines.py DIR...
"""
import pathlib
import re
import sys

LAMBDA = re.compile(r"\[[^\[\]]*\]\s*(\([^)]*\)\s*)?(mutable\s*)?(->\s*[\w:<>, ]+\s*)?\{")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def awaited_expressions(text):
    """(offset, expression) of each co_await, up to the end of its statement."""
    for match in re.finditer(r"\bco_await\b", text):
        i, depth = match.end(), 0
        while i < len(text):
            ch = text[i]
            if ch in "({[":
                depth += 1
            elif ch in ")}]":
                depth -= 1
                if depth < 0:
                    break
            elif ch == ";" and depth == 0:
                break
            i += 1
        yield match.start(), text[match.start():i]


def blank_comments(text):
    # Comments become spaces of the same length, so offsets (and line numbers) stay.
    return COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def main(dirs):
    found = []
    for root in dirs:
        for path in sorted(pathlib.Path(root).rglob("*")):
            if path.suffix not in (".cpp", ".h") or not path.is_file():
                continue
            text = blank_comments(path.read_text(encoding="utf-8", errors="replace"))
            for offset, expression in awaited_expressions(text):
                if LAMBDA.search(expression):
                    line = text.count("\n", 0, offset) + 1
                    found.append(f"{path}:{line}: lambda inside co_await: {' '.join(expression.split())[:120]}")
    for entry in found:
        print(entry)
    if found:
        print(f"{len(found)} lambda(s) inside co_await expressions; name them before the co_await")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["src"]))
