"""What the generators share: the checked reading of the number tables of
schema/tables, and writing an output only when its text changed (so that an
unchanged schema rebuilds nothing).

Table files hold one entry a line, "<number> <name>", the name being the rest
of the line (possibly empty); lines starting with # are comments.
"""
import os
import sys


def read_table(path):
    """The (number, name) entries of a table file, sorted by number."""
    entries = []
    seen = set()
    with open(path, encoding="ascii") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            number, _, name = line.partition(" ")
            try:
                n = int(number)
            except ValueError:
                sys.exit(f"{path}:{lineno}: not a number: {number!r}")
            if n <= 0 or n in seen:
                sys.exit(f"{path}:{lineno}: bad or repeated number {n}")
            if any(c in name for c in '"\\') or not name.isprintable():
                sys.exit(f"{path}:{lineno}: name needs no quoting: {name!r}")
            seen.add(n)
            entries.append((n, name))
    return sorted(entries)


def numbers_by_name(path):
    """The named entries of a table file as {name: number}; a name given twice is an error."""
    numbers = {}
    for n, name in read_table(path):
        if not name:
            continue
        if name in numbers:
            sys.exit(f"{path}: name {name!r} has two numbers, {numbers[name]} and {n}")
        numbers[name] = n
    return numbers


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
