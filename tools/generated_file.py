"""Writes a generated source file, or with check compares the committed one
with what the generator makes now. Shared by the table generators in tools/."""
import sys


def write_or_check(path, text, generator, check):
    """Returns 0, or 1 when check finds the committed file stale."""
    if check:
        with open(path, encoding="utf-8") as f:
            if f.read() != text:
                sys.stderr.write("%s: %s is stale; re-run the generator\n" % (generator, path))
                return 1
        return 0
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return 0
