"""gen_rule_texts.py writes nothing itself: gen_rule_tables.py writes its
tables and its --check compares them. This test shows that the check covers
them: run from another directory, the check passes on the tree as it is,
fails when a key row of gen_rule_texts.py changes, and fails naming the file
when any one of the files gen_rule_texts.py makes comes out different.

Usage: check_rule_texts_test.py (exit code 0 when every case holds)
"""
import contextlib
import io
import os
import sys
import tempfile

TABLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tables")
sys.path.insert(0, TABLES)
import gen_rule_tables  # noqa: E402 (imports gen_rule_texts)
import gen_rule_texts  # noqa: E402


def run_check():
    """gen_rule_tables.py --check from a scratch directory: (status, output)."""
    saved_argv, saved_cwd = sys.argv, os.getcwd()
    out = io.StringIO()
    with tempfile.TemporaryDirectory() as scratch:
        try:
            sys.argv = [os.path.join(TABLES, "gen_rule_tables.py"), "--check"]
            os.chdir(scratch)
            with contextlib.redirect_stdout(out):
                status = gen_rule_tables.main()
        finally:
            sys.argv = saved_argv
            os.chdir(saved_cwd)
    return status, out.getvalue()


def main():
    failures = []

    status, output = run_check()
    if status != 0:
        failures.append("the tree as it is fails the check:\n" + output)

    # A changed rule: the default of key 1.
    saved_rows = list(gen_rule_texts.KEY_ROWS)
    text, default = gen_rule_texts.KEY_ROWS[1]
    gen_rule_texts.KEY_ROWS[1] = (text, default + 1)
    try:
        status, output = run_check()
    finally:
        gen_rule_texts.KEY_ROWS[:] = saved_rows
    if status != 1 or "consttextdata.cpp is out of date" not in output:
        failures.append("a changed key row passed the check (status %r):\n%s" % (status, output))

    # Each file the text tables make, one at a time.
    real_sources = gen_rule_texts.sources
    names = [name for name, _ in real_sources(gen_rule_tables.HEADER, gen_rule_tables.id_path)]
    for stale in names:
        def changed(header, id_path, stale=stale):
            return [(name, text + ("// changed\n" if name == stale else ""))
                    for name, text in real_sources(header, id_path)]
        gen_rule_texts.sources = changed
        try:
            status, output = run_check()
        finally:
            gen_rule_texts.sources = real_sources
        if status != 1 or (stale + " is out of date") not in output:
            failures.append("a changed %s passed the check (status %r):\n%s" % (stale, status, output))

    for failure in failures:
        print(failure)
    print("%d case(s) failed" % len(failures) if failures else "every case held (%d files)" % len(names))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
