#!/usr/bin/env python3
"""Holds the sources to the key declarations.

Every settings, trace and stored-dictionary key is declared once, in a key header of the
lowest layer that reads it: a name constant, `inline constexpr QLatin1StringView X{"X"};`,
and a row of that header's `inline constexpr velmor::KeyDeclaration table[]` (name, type,
built-in value, description and, for trace keys, the Logging window's group). This check
fails on:
  - a key read or written by a literal (`boolForKey(u"Key"_s)`, `forTraceKey(u"TraceKey")`,
    `setObject(QStringLiteral("Key"), ...)`) anywhere outside the key headers;
  - a name constant without its row, a row without its constant, a key declared twice;
  - a built-in value declared above the connections, whose settings store registers only
    the values of its own layer and those below;
  - a key of resources/LoggingConfig.json that no layer declares, and a group of that file
    that differs from the trace keys declared with its label.

The tests spell keys as the stored files and command lines do, on purpose: a misspelt
declaration then fails them; they are not checked here.

    check_keys.py <source folder>              checks the tree
    check_keys.py --self-test <source folder>  also shows that planted faults in the
                                               fixture tree (tests/keys/fixture) fail
"""

import json
import os
import re
import shutil
import sys
import tempfile

# The layers whose built-in values the settings store registers.
BUILT_IN_LAYERS = ("platform/", "foundation/", "QKTelephony/", "app/contacts/", "app/connections/")

SOURCE_FOLDERS = ("platform", "foundation", "QKTelephony", "app")

LITERAL = r'\s*(?:QStringLiteral\(|QLatin1String(?:View)?\(|u8?)?"'
# A key passed by a literal to a reader or writer of settings, dictionaries or trace keys.
LITERAL_KEY = re.compile(r"\b(\w*(?:ForKey|TraceKey|TraceKeysOf)|setObject|removeObject)\(" + LITERAL)
# The trace key of QKLog::traceSelf(instance, "method", key), its third argument.
LITERAL_TRACE_SELF = re.compile(r'\b(traceSelf)\([^,;]+,\s*"[^"]*"\s*,' + LITERAL)
# Localized texts are looked up by their text, not by a key of ours.
NOT_KEYS = {"localizedStringForKey"}

CONSTANT = re.compile(r'inline\s+constexpr\s+QLatin1StringView\s+(\w+)\s*\{\s*"([^"]*)"\s*\}\s*;')
TABLE = re.compile(r"inline\s+constexpr\s+velmor::KeyDeclaration\s+(\w+)\s*\[\]\s*=\s*\{")
NAMESPACE = re.compile(r"namespace\s+(\w+)\s*\{")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def strip_comment(line):
    """The line without its // comment (a // inside a string literal stays)."""
    in_string = False
    i = 0
    while i < len(line):
        c = line[i]
        if in_string:
            if c == "\\":
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif line.startswith("//", i):
            return line[:i]
        i += 1
    return line


def source_files(root):
    for folder in SOURCE_FOLDERS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    path = os.path.join(base, name)
                    yield os.path.relpath(path, root), path


def split_fields(row):
    """The top-level fields of one table row `{a, b, "c, d", ...}`."""
    fields, depth, current, in_string, i = [], 0, "", False, 0
    while i < len(row):
        c = row[i]
        if in_string:
            current += c
            if c == "\\":
                current += row[i + 1]
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
            current += c
        elif c in "{(":
            depth += 1
            current += c
        elif c in "})":
            depth -= 1
            current += c
        elif c == "," and depth == 0:
            fields.append(current.strip())
            current = ""
        else:
            current += c
        i += 1
    if current.strip():
        fields.append(current.strip())
    return fields


def table_rows(text, start):
    """The rows of the table whose opening brace ends at `start`, and the end of the table."""
    rows, depth, i, row_start = [], 1, start, None
    in_string = False
    while depth > 0 and i < len(text):
        c = text[i]
        if in_string:
            if c == "\\":
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c == "{":
            depth += 1
            if depth == 2:
                row_start = i + 1
        elif c == "}":
            if depth == 2:
                rows.append(text[row_start:i])
            depth -= 1
        i += 1
    return rows, i


class Declarations:
    def __init__(self):
        self.keys = {}  # key -> (header, constant, fields)
        self.problems = []


def open_namespaces(text, position):
    """The names of the namespaces open at `position`, outermost first."""
    stack, depth = [], 0
    opening = {m.end() - 1: m.group(1) for m in NAMESPACE.finditer(text, 0, position)}
    for i, c in enumerate(text[:position]):
        if c == "{":
            depth += 1
            if i in opening:
                stack.append((opening[i], depth))
        elif c == "}":
            if stack and stack[-1][1] == depth:
                stack.pop()
            depth -= 1
    return [name for name, _ in stack]


def unquote(field):
    match = STRING.fullmatch(field)
    return match.group(1) if match else None


def read_declarations(root):
    decl = Declarations()
    for relative, path in source_files(root):
        if not relative.endswith(".h"):
            continue
        text = "\n".join(strip_comment(line) for line in open(path, encoding="utf-8").read().split("\n"))
        tables = list(TABLE.finditer(text))
        if not tables:
            continue
        # A constant in a namespace is named by its qualified name in the table.
        qualified = {}
        for match in CONSTANT.finditer(text):
            name = "::".join(open_namespaces(text, match.start()) + [match.group(1)])
            qualified[name] = match.group(2)
        named = {}
        for table in tables:
            rows, _ = table_rows(text, table.end())
            for row in rows:
                fields = split_fields(row)
                if len(fields) not in (4, 5):
                    decl.problems.append(f"{relative}: a row of {table.group(1)} does not have name, type, built-in value, "
                                         f"description and group: {{{row.strip()}}}")
                    continue
                constant = fields[0]
                if constant not in qualified:
                    decl.problems.append(f"{relative}: the row {constant} of {table.group(1)} names no key constant of this header")
                    continue
                if constant in named:
                    decl.problems.append(f"{relative}: {constant} has two rows")
                named[constant] = fields
                key = qualified[constant]
                if key in decl.keys:
                    decl.problems.append(f"{relative}: {key} is declared here and in {decl.keys[key][0]}")
                    continue
                decl.keys[key] = (relative, constant, fields)
                if fields[2] != "velmor::kNoBuiltInValue" and not relative.startswith(BUILT_IN_LAYERS):
                    decl.problems.append(f"{relative}: {key} has a built-in value, which the settings store never registers "
                                         f"above the connections: declare it in connections/settings_keys.h")
        for constant in qualified:
            if constant not in named:
                decl.problems.append(f"{relative}: {constant} has no row in a table of this header")
    return decl


def logging_group(fields):
    return unquote(fields[4]) if len(fields) == 5 else None


def check(root):
    """The problems of the tree at `root`, one line each."""
    decl = read_declarations(root)
    problems = list(decl.problems)
    key_headers = {header for header, _, _ in decl.keys.values()}

    for relative, path in source_files(root):
        if relative in key_headers:
            continue
        for number, line in enumerate(open(path, encoding="utf-8"), 1):
            stripped = strip_comment(line)
            for match in [*LITERAL_KEY.finditer(stripped), *LITERAL_TRACE_SELF.finditer(stripped)]:
                if match.group(1) in NOT_KEYS:
                    continue
                problems.append(f"{relative}:{number}: a key spelled at its use, in {match.group(1)}(): "
                                f"declare it in the key header of the lowest layer that reads it")

    config_path = os.path.join(root, "resources", "LoggingConfig.json")
    try:
        groups = json.load(open(config_path, encoding="utf-8"))
    except (OSError, ValueError) as error:
        return problems + [f"resources/LoggingConfig.json: cannot be read: {error}"]
    listed = {}
    for group in groups:
        label = group.get("displayName")
        for key in group.get("contents", []):
            listed.setdefault(key, []).append(label)
            if key not in decl.keys:
                problems.append(f"resources/LoggingConfig.json: {key} of the group \"{label}\" is declared by no layer")
                continue
            declared = logging_group(decl.keys[key][2])
            if declared != label:
                problems.append(f"resources/LoggingConfig.json: {key} is in the group \"{label}\", "
                                f"but {decl.keys[key][0]} declares it in " + (f"\"{declared}\"" if declared else "no group"))
    for key, (header, _, fields) in sorted(decl.keys.items()):
        declared = logging_group(fields)
        if declared and declared not in listed.get(key, []):
            problems.append(f"{header}: {key} is declared in the Logging group \"{declared}\", "
                            f"which resources/LoggingConfig.json does not list it in")
    return problems


def self_test(fixture):
    """Checks that the fixture passes and that each planted fault fails; problems as lines."""
    failures = []
    clean = check(fixture)
    if clean:
        failures.append("self-test: the fixture tree fails unchanged:\n  " + "\n  ".join(clean))
    plants = [
        # (what, file, text appended, text the problem must hold)
        ("a literal read", "app/demo/reader.cpp",
         'bool planted() { return velmor::UserDefaults::standard().boolForKey(u"DemoPlanted"_s); }\n', "reader.cpp:"),
        ("a literal trace key", "app/demo/reader.cpp",
         'void plantedTrace() { QKLog::forTraceKey(QStringLiteral("TraceDemo")).log(u"x"_s); }\n', "forTraceKey()"),
        ("a literal trace key of a trace line's start", "app/demo/reader.cpp",
         'void plantedSelf() { QKLog::traceSelf(nullptr, "plantedSelf", u"TraceDemo"_s).logUsingFormat(u"x"_s); }\n', "traceSelf()"),
        ("a constant without its row", "app/demo/settings_keys.h",
         'inline constexpr QLatin1StringView DemoOrphan{"DemoOrphan"};\n', "DemoOrphan has no row"),
        ("a built-in value above the connections", "app/demo/settings_keys.h",
         'inline constexpr QLatin1StringView DemoValued{"DemoValued"};\n'
         'inline constexpr velmor::KeyDeclaration demoMoreKeys[] = {\n'
         '    {DemoValued, velmor::KeyType::TruthValue, "YES", "planted"},\n};\n', "DemoValued has a built-in value"),
    ]

    def expect_one_problem(what, change, expected):
        # The fixture copied, changed by `change(tree)`, must fail with `expected` alone.
        with tempfile.TemporaryDirectory() as scratch:
            tree = os.path.join(scratch, "tree")
            shutil.copytree(fixture, tree)
            change(tree)
            found = check(tree)
            if len(found) != 1 or expected not in found[0]:
                failures.append(f"self-test: {what} was not found as the one problem:\n  " + "\n  ".join(found))

    def appended(relative, text):
        def change(tree):
            with open(os.path.join(tree, relative), "a", encoding="utf-8") as file:
                file.write(text)
        return change

    def logging_config_changed(edit_groups):
        def change(tree):
            path = os.path.join(tree, "resources", "LoggingConfig.json")
            groups = json.load(open(path, encoding="utf-8"))
            edit_groups(groups)
            json.dump(groups, open(path, "w", encoding="utf-8"))
        return change

    for what, relative, text, expected in plants:
        expect_one_problem(what, appended(relative, text), expected)
    config_plants = [
        ("a Logging key that no layer declares", lambda groups: groups[1]["contents"].append("TraceNobody"),
         "TraceNobody of the group \"Demo group\" is declared by no layer"),
        ("a declared trace key that its group leaves out", lambda groups: groups[1]["contents"].remove("TraceDemoVerbose"),
         "TraceDemoVerbose is declared in the Logging group"),
    ]
    for what, edit_groups, expected in config_plants:
        expect_one_problem(what, logging_config_changed(edit_groups), expected)
    return failures


def main(argv):
    run_self_test = len(argv) > 1 and argv[1] == "--self-test"
    root = os.path.realpath(argv[-1])
    problems = check(root)
    for problem in problems:
        print(problem)
    status = 1 if problems else 0
    if run_self_test:
        fixture = os.path.join(os.path.dirname(os.path.realpath(__file__)), "fixture")
        for failure in self_test(fixture):
            print(failure)
            status = 1
    if status == 0:
        print("keys: every key is declared once and read by its name")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
