"""The command line that the source-tree checks share (tests/keys, tests/layering,
tests/conventions):

    <check>.py <source folder>              checks the tree
    <check>.py --self-test <source folder>  also shows that planted faults fail
"""

import os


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
