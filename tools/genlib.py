"""Shared by the table generators: write a generated file, or check it."""
import os
import sys


def emit(path, text, check):
    """Writes text to path; with check, compares instead and says when the
    committed file is out of date. Returns the exit status (0 or 1)."""
    if check:
        try:
            with open(path, encoding="utf-8") as f:
                if f.read() == text:
                    return 0
        except OSError:
            pass
        print(f"{path} is out of date; run {os.path.basename(sys.argv[0])}")
        return 1
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return 0
