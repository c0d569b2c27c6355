#!/usr/bin/python3
"""Runs property_list_bench and times Python's plistlib on the same files.

    bench/plistlib_compare.py BUILD/bench/property_list_bench

Prints, for reading and writing each form, our time, plistlib's and the ratio. Both are
processor times, so that other work on the machine weighs on neither.
"""
import json
import os
import plistlib
import subprocess
import sys
import tempfile
import time
import timeit


def best_ms(function, repeat=7):
    number = 3
    return min(timeit.repeat(function, timer=time.process_time, number=number, repeat=repeat)) / number * 1000


def main(argv):
    program = argv[1]
    with tempfile.TemporaryDirectory() as folder:
        run = subprocess.run([program, "--benchmark_format=json"], check=True, capture_output=True,
                             env=dict(os.environ, VELMOR_PLIST_BENCH_DIR=folder))
        ours = {b["name"]: b["cpu_time"] for b in json.loads(run.stdout)["benchmarks"]}
        rows = []
        for form, fmt in (("Xml", plistlib.FMT_XML), ("Binary", plistlib.FMT_BINARY)):
            with open(os.path.join(folder, f"settings.{form.lower()}.plist"), "rb") as f:
                data = f.read()
            value = plistlib.loads(data)
            rows.append((f"Read{form}", len(data), best_ms(lambda: plistlib.loads(data))))
            rows.append((f"Write{form}", len(data), best_ms(lambda: plistlib.dumps(value, fmt=fmt, sort_keys=True))))
    print(f"{'':12} {'bytes':>9} {'ours ms':>9} {'plistlib ms':>12} {'ratio':>7}")
    for name, size, theirs in rows:
        print(f"{name:12} {size:9d} {ours[name]:9.2f} {theirs:12.2f} {theirs / ours[name]:7.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
