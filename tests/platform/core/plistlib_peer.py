#!/usr/bin/python3
"""Python's plistlib as the independent reader and writer of the property-list tests.

    plistlib_peer.py write FORMAT PATH        writes the sample in FORMAT
    plistlib_peer.py check FORMAT PATH [settings]
                                              reads PATH and compares it with the sample
                                              (with "Added" = 1 for a rewritten settings file)

FORMAT is "xml", "binary" or "xml-utf16" (written only). The sample is the one the C++
side builds in property_list_plistlib_test.cpp: change both together.
"""
import datetime
import math
import plistlib
import struct
import sys


def sample(fmt):
    value = {
        "yes": True,
        "no": False,
        "zero": 0,
        "minus one": -1,
        "int64 min": -2**63,
        "int64 max": 2**63 - 1,
        "uint64 max": 2**64 - 1,
        "reals": [0.1, 1e-300, -0.0, 1.5e300, 2.0],
        "special reals": [math.nan, math.inf, -math.inf],
        "dates": [
            datetime.datetime(1, 1, 1),
            datetime.datetime(1900, 1, 1),
            datetime.datetime(2100, 1, 1, 12, 30, 15),
            datetime.datetime(9999, 12, 31, 23, 59, 59),
        ],
        "plain": "plain text",
        "non-BMP": "Gr\u00fc\u00dfe \U0001F600 \U00010000",
        "line ends": "one\rtwo\r\nthree\n\ttab",
        "markup": "<a & b> ]]> \"q\" 'a'",
        "empty": "",
        "data": bytes(range(256)),
        "empty data": b"",
        "nested": {"array": [1, "two", [3.5, {"four": []}]], "empty dictionary": {}},
        "k\u00e9y \U0001F600": "unicode key",
    }
    if fmt == "binary":
        value["uid"] = plistlib.UID(300)
    return value


def same(a, b, path, problems):
    if type(a) is not type(b):
        problems.append(f"{path}: {a!r} ({type(a).__name__}) is not {b!r} ({type(b).__name__})")
    elif isinstance(a, float):
        if not ((math.isnan(a) and math.isnan(b)) or struct.pack(">d", a) == struct.pack(">d", b)):
            problems.append(f"{path}: {a!r} is not {b!r}")
    elif isinstance(a, dict):
        if a.keys() != b.keys():
            problems.append(f"{path}: keys {sorted(a)} are not {sorted(b)}")
        for k in a.keys() & b.keys():
            same(a[k], b[k], f"{path}/{k}", problems)
    elif isinstance(a, list):
        if len(a) != len(b):
            problems.append(f"{path}: {len(a)} elements, not {len(b)}")
        for i, (x, y) in enumerate(zip(a, b)):
            same(x, y, f"{path}[{i}]", problems)
    elif a != b:
        problems.append(f"{path}: {a!r} is not {b!r}")


def main(argv):
    mode, fmt, path = argv[1], argv[2], argv[3]
    if mode == "write":
        if fmt == "xml-utf16":
            text = plistlib.dumps(sample("xml"), fmt=plistlib.FMT_XML).decode("utf-8")
            data = text.replace('encoding="UTF-8"', 'encoding="UTF-16"').encode("utf-16")
        else:
            data = plistlib.dumps(sample(fmt), fmt=plistlib.FMT_BINARY if fmt == "binary" else plistlib.FMT_XML,
                                  sort_keys=True)
        with open(path, "wb") as f:
            f.write(data)
        return 0
    with open(path, "rb") as f:
        read = plistlib.load(f)
    expected = sample(fmt)
    if argv[4:] == ["settings"]:
        # plistlib writes carriage returns raw, and XML readers (its own too) read them
        # as line feeds: the file never held them.
        expected["line ends"] = expected["line ends"].replace("\r\n", "\n").replace("\r", "\n")
        expected["Added"] = 1
    problems = []
    same(read, expected, "", problems)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
