"""The `--run -- <test program and its arguments>` form of the checks that
read a file a test program writes: the program runs in a temporary folder
with an environment variable naming the file (a path relative to that
folder), then the check reads the file there."""
import os
import subprocess
import sys
import tempfile


def run_and_check(doc, env_var, file_name, missing, check, title):
    """Runs the program of the command line and calls check(path), which
    returns (errors, summary words); prints the errors and "<title> ok" or
    "<title> bad". Returns the exit status."""
    args = sys.argv[1:]
    if len(args) < 3 or args[0] != "--run" or args[1] != "--":
        print(doc)
        return 2
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, **{env_var: file_name})
        result = subprocess.run(args[2:], cwd=folder, env=env)
        if result.returncode:
            print(f"the test program failed ({result.returncode})")
            return 1
        path = os.path.join(folder, file_name)
        if not os.path.exists(path):
            print(missing)
            return 1
        errors, summary = check(path)
    for e in errors:
        print(e)
    print(title + summary, "bad" if errors else "ok")
    return 1 if errors else 0
