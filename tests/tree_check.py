"""What the source-tree checks share (tests/keys, tests/layering, tests/conventions): the
command line and the frame of their self-tests.

    <check>.py <source folder>              checks the tree
    <check>.py --self-test <source folder>  also shows that planted faults fail
"""

import os
import shutil
import tempfile


def run(argv, check, self_test, passed):
    """Prints what `check(root)` finds in the tree named last in `argv` and, with --self-test,
    the failures of `self_test(root)`; `passed` when there is nothing. The exit status."""
    root = os.path.realpath(argv[-1])
    problems = check(root)
    for problem in problems:
        print(problem)
    status = 1 if problems else 0
    if len(argv) > 1 and argv[1] == "--self-test":
        for failure in self_test(root):
            print(failure)
            status = 1
    if status == 0:
        print(passed)
    return status


def fixture_copy(fixture):
    """A `copy` for planted_faults(): the whole fixture tree, copied into the scratch folder."""
    def copy(scratch):
        tree = os.path.join(scratch, "tree")
        shutil.copytree(fixture, tree)
        return tree
    return copy


def planted_faults(check, copy, plants):
    """The failures of a self-test, one line each: the tree that `copy(scratch)` makes must
    pass unchanged, and each plant (what, change, expected), `change(tree)` made to a fresh
    copy, must fail with one problem that holds `expected`."""
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        clean = check(copy(scratch))
    if clean:
        failures.append("self-test: the tree fails unchanged:\n  " + "\n  ".join(clean))
    for what, change, expected in plants:
        with tempfile.TemporaryDirectory() as scratch:
            tree = copy(scratch)
            change(tree)
            found = check(tree)
        if len(found) != 1 or expected not in found[0]:
            failures.append(f"self-test: {what} was not found as the one problem:\n  " + "\n  ".join(found or ["(none)"]))
    return failures
