#!/usr/bin/env python3
"""Prints why each failed CTest test failed, from the build's Testing/Temporary logs.

CTest's own output shows a failing test's whole output where it finished, among the other
tests' lines; this closes the run with the failed tests alone and, for each, the lines that
say why: GoogleTest's failures with their messages, sanitizer reports, crashes and time-outs.

    ctest_failures.py BUILD_DIR
"""

import pathlib
import re
import sys

# The lines that say why a test failed, and how many lines after each belong to it.
REASONS = [
    (re.compile(r": Failure$"), 8),                    # an assertion: its expression and values
    (re.compile(r"^\[  FAILED  \] (?!\d+ tests?,)"), 0),
    (re.compile(r"^(?:C\+\+ )?exception|threw an exception"), 2),
    (re.compile(r"==\d+==ERROR: |runtime error: |ERROR: LeakSanitizer"), 30),
    (re.compile(r"^SUMMARY: (?:Address|UndefinedBehavior|Leak)Sanitizer"), 0),
    (re.compile(r"Segmentation fault|Aborted|terminate called"), 2),
    (re.compile(r"^Test timeout computed|\*\*\*Timeout|Timeout$"), 0),
    (re.compile(r"^Skipped|\[  SKIPPED \]"), 0),
]
MAX_LINES_PER_TEST = 80
REPLAYED_INPUT = re.compile(r"^/.+ \(\d+ bytes\)$")


def blocks(log: str):
    """Yields (name, output, result) for every test in LastTest.log."""
    pattern = re.compile(
        r'^\d+/\d+ Test: (?P<name>.+?)\n.*?^Output:\n-+\n(?P<output>.*?)^<end of output>\n'
        r'(?:.*?\n)*?^Test (?P<result>Passed|Failed|Skipped|Not Run)',
        re.M | re.S)
    for match in pattern.finditer(log):
        yield match["name"], match["output"], match["result"]


def reasons(output: str):
    lines = output.splitlines()
    shown = []
    keep_until = -1
    for index, line in enumerate(lines):
        for pattern, after in REASONS:
            if pattern.search(line):
                keep_until = max(keep_until, index + after)
                break
        if index <= keep_until:
            shown.append(line)
        if len(shown) >= MAX_LINES_PER_TEST:
            shown.append("    ... (cut; the whole output is in Testing/Temporary/LastTest.log)")
            break
    if not shown:
        shown = lines[-20:]  # nothing recognised: the end of its output
    # A fuzz corpus replay names each input before it feeds it: the last one named is the
    # input that failed.
    inputs = [line for line in lines if REPLAYED_INPUT.match(line)]
    if inputs and not any(line.endswith("inputs replayed") for line in lines):
        shown.insert(0, "the input that failed: " + inputs[-1])
    return shown


def main() -> int:
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    temporary = build / "Testing" / "Temporary"
    failed_list = temporary / "LastTestsFailed.log"
    if not failed_list.exists():
        return 0
    failed = [line.split(":", 1)[1].strip() for line in failed_list.read_text(errors="replace").splitlines() if ":" in line]
    if not failed:
        return 0
    log_path = temporary / "LastTest.log"
    outputs = {}
    if log_path.exists():
        for name, output, _ in blocks(log_path.read_text(errors="replace")):
            outputs[name] = output
    print()
    print(f"==== {len(failed)} failed test(s) ====")
    for name in failed:
        print(f"---- {name}")
        output = outputs.get(name)
        if output is None:
            print("    (no output recorded)")
            continue
        for line in reasons(output):
            print("    " + line)
    print(f"==== failed: {', '.join(failed)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
