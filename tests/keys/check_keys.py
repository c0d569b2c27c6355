#!/usr/bin/env python3
"""Holds the sources to the key declarations.

Every settings, trace, notification and stored-dictionary key is declared once, in a key
header of the lowest layer that reads it: a name constant, `inline constexpr
QLatin1StringView X{"X"};` (settings in velmor::settings, trace keys in velmor::trace, the
notifications' user info in velmor::userinfo), and a row of that header's `inline
constexpr velmor::KeyDeclaration table[]` (name, type, built-in value, description and,
for trace keys, the Logging window's group). This check fails on:
  - a key read or written by a literal (`boolForKey(u"Key"_s)`, `forTraceKey(u"TraceKey")`,
    `setObject(QStringLiteral("Key"), ...)`, a layer's setting readers such as
    `integerSetting(u"Key"_s)` and `declaredBool({table}, u"Key"_s)`), or a user-info key
    spelled as a literal, anywhere outside the key headers;
  - a call site that repeats a declared built-in value (`integerSetting(Key, 8)`,
    `objectForKey(Key).isNull() ? 8 : ...`, `stringForKey(Key).value_or(u"x"_s)`): the
    reader takes it from the declaration;
  - a name constant without its row, a row without its constant, a key declared twice;
  - a table with built-in values or ranges that the settings store is never handed (the
    store's own tables and those the program hands over, STORE_TABLE_FILES);
  - a setting of resources/PreferencesBindings.plist that no layer declares;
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
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
import tree_check  # noqa: E402  (the shared command line, in tests/)

# The files that name every key table the settings store applies: its own, and those the
# program hands over at start.
STORE_TABLE_FILES = ("app/connections/built_in_defaults.cpp", "app/shell/settings_key_tables.cpp")

SOURCE_FOLDERS = ("platform", "foundation", "QKTelephony", "app")

LITERAL = r'\s*(?:QStringLiteral\(|QLatin1String(?:View)?\(|u8?)?"'
# A key passed by a literal to a reader or writer of settings, dictionaries or trace keys.
LITERAL_KEY = re.compile(r"\b(\w*(?:ForKey|TraceKey|TraceKeysOf|Setting)|declared\w+|setObject|removeObject)\((?:\s*\{[^{}]*\}\s*,)?" + LITERAL)
# The trace key of QKLog::traceSelf(instance, "method", key), its third argument.
LITERAL_TRACE_SELF = re.compile(r'\b(traceSelf)\([^,;]+,\s*"[^"]*"\s*,' + LITERAL)
# Localized texts are looked up by their text, not by a key of ours.
NOT_KEYS = {"localizedStringForKey"}

# A literal value: a number, a truth value or a string.
LITERAL_VALUE = r'(?:true|false|-?[0-9][0-9.eE+-]*|(?:QStringLiteral\(|QLatin1String(?:View)?\(|u8?)?"[^"]*"(?:_s|_L1)?\)?)'
CONSTANT = re.compile(r'inline\s+constexpr\s+QLatin1StringView\s+(\w+)\s*\{\s*"([^"]*)"\s*\}\s*;')
TABLE = re.compile(r"inline\s+constexpr\s+velmor::KeyDeclaration\s+(\w+)\s*\[\]\s*=\s*\{")
NAMESPACE = re.compile(r"namespace\s+([\w:]+)\s*\{")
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
        self.keys = {}  # key -> (header, qualified constant, fields)
        self.tables = {}  # table name -> (header, whether the store must apply it)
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


def applies_to_store(fields):
    """Whether a row gives the settings store something to do: a built-in value or a range."""
    return fields[2] != "velmor::kNoBuiltInValue" or "Within(" in fields[1]


def read_declarations(root):
    decl = Declarations()
    for relative, path in source_files(root):
        if not relative.endswith(".h"):
            continue
        text = "\n".join(strip_comment(line) for line in open(path, encoding="utf-8").read().split("\n"))
        tables = list(TABLE.finditer(text))
        if not tables:
            continue
        # Constants by their qualified names; a row names one relative to its table's namespace.
        qualified = {}
        for match in CONSTANT.finditer(text):
            name = "::".join(open_namespaces(text, match.start()) + [match.group(1)])
            qualified[name] = match.group(2)
        named = {}
        for table in tables:
            scope = open_namespaces(text, table.start())
            rows, _ = table_rows(text, table.end())
            store = False
            for row in rows:
                fields = split_fields(row)
                if len(fields) not in (4, 5):
                    decl.problems.append(f"{relative}: a row of {table.group(1)} does not have name, type, built-in value, "
                                         f"description and group: {{{row.strip()}}}")
                    continue
                candidates = ["::".join(scope[:depth] + [fields[0]]) for depth in range(len(scope), -1, -1)]
                constant = next((name for name in candidates if name in qualified), None)
                if constant is None:
                    decl.problems.append(f"{relative}: the row {fields[0]} of {table.group(1)} names no key constant of this header")
                    continue
                if constant in named:
                    decl.problems.append(f"{relative}: {constant} has two rows")
                named[constant] = fields
                store = store or applies_to_store(fields)
                key = qualified[constant]
                if key in decl.keys:
                    decl.problems.append(f"{relative}: {key} is declared here and in {decl.keys[key][0]}")
                    continue
                decl.keys[key] = (relative, constant, fields)
            decl.tables[table.group(1)] = (relative, store)
        for constant in qualified:
            if constant not in named:
                decl.problems.append(f"{relative}: {constant} has no row in a table of this header")
    return decl


def check_store_tables(root, decl):
    """A table with built-in values or ranges must be one the settings store applies."""
    named = ""
    for relative in STORE_TABLE_FILES:
        try:
            named += open(os.path.join(root, relative), encoding="utf-8").read()
        except OSError:
            pass
    problems = []
    for table, (header, store) in sorted(decl.tables.items()):
        if store and not re.search(r"\b" + table + r"\b", named):
            problems.append(f"{header}: {table} declares built-in values or ranges, but the settings store is never handed it "
                            f"(name it in {' or '.join(STORE_TABLE_FILES)})")
    return problems


def check_bindings(root, decl):
    """Every setting that resources/PreferencesBindings.plist binds is declared."""
    path = os.path.join(root, "resources", "PreferencesBindings.plist")
    try:
        text = "\n".join(strip_comment(line) for line in open(path, encoding="utf-8").read().split("\n"))
    except OSError as error:
        return [f"resources/PreferencesBindings.plist: cannot be read: {error}"]
    problems = []
    # The user defaults, and the keys of the selected connection's configuration.
    for name in ("defaults", "connection"):
        section = re.search(r"\b" + name + r"\s*=\s*\{", text)
        if not section:
            problems.append(f"resources/PreferencesBindings.plist: no `{name}` section")
            continue
        body = text[section.end():]
        depth, end = 1, 0
        for end, c in enumerate(body):
            depth += c == "{"
            depth -= c == "}"
            if depth == 0:
                break
        # The section's entries: `control = Key;` or `control = { key = Key; ... };`.
        entries = r"(\w+)\s*=\s*(?:\{[^{}]*?\bkey\s*=\s*\"?(\w+)\"?\s*;[^{}]*\}|\"?(\w+)\"?)\s*;"
        for match in re.finditer(entries, body[:end]):
            control, key = match.group(1), match.group(2) or match.group(3)
            if key not in decl.keys:
                problems.append(f"resources/PreferencesBindings.plist: {control} binds {key}, which no layer declares")
    return problems


def check_repeated_defaults(relative, number, stripped, valued):
    """Problems of a line that passes a declared built-in value beside its key."""
    if not valued:
        return []
    key_names = r"(?:[\w:]*::)?(" + "|".join(sorted(valued, key=len, reverse=True)) + r")"
    patterns = [
        # reader(Key, 8), reader({table}, Key, 8)
        re.compile(r"\b(?!set)(\w+)\((?:\s*\{[^{}]*\}\s*,)?\s*" + key_names + r"\s*,\s*" + LITERAL_VALUE + r"\s*\)"),
        # objectForKey(Key).isNull() ? 8 : ..., stringForKey(Key).value_or(u"x"_s)
        re.compile(r"\b(\w+)\(\s*" + key_names + r"\s*\)\s*(?:\.isNull\(\)\s*\?\s*|\.value_or\(\s*)" + LITERAL_VALUE),
    ]
    problems = []
    for pattern in patterns:
        for match in pattern.finditer(stripped):
            problems.append(f"{relative}:{number}: {match.group(2)} is read with a built-in value of the call site's own, in "
                            f"{match.group(1)}(): take the declared one")
    return problems


def logging_group(fields):
    return unquote(fields[4]) if len(fields) == 5 else None


def check(root):
    """The problems of the tree at `root`, one line each."""
    decl = read_declarations(root)
    problems = list(decl.problems)
    key_headers = {header for header, _, _ in decl.keys.values()}

    problems += check_store_tables(root, decl)
    problems += check_bindings(root, decl)
    # Constants by name, as a call site names them: the settings keys with a built-in value,
    # and the user-info keys, which travel as literals nowhere.
    valued = {constant.split("::")[-1] for _, constant, fields in decl.keys.values()
              if fields[2] != "velmor::kNoBuiltInValue" and "::settings::" in "::" + constant}
    user_info = {key for key, (_, constant, _) in decl.keys.items() if constant.startswith("velmor::userinfo::")}
    user_info_literal = re.compile(r'(?:QStringLiteral\(|QLatin1String(?:View)?\(|u8?)?"(' + "|".join(sorted(user_info)) + r')"') \
        if user_info else None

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
            if user_info_literal:
                for match in user_info_literal.finditer(stripped):
                    problems.append(f"{relative}:{number}: the user-info key {match.group(1)} spelled at its use: "
                                    f"name its constant (velmor::userinfo)")
            problems += check_repeated_defaults(relative, number, stripped, valued)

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
        ("a table with built-in values that the settings store is never handed", "app/demo/settings_keys.h",
         'namespace velmor::settings {\n'
         'inline constexpr QLatin1StringView DemoValued{"DemoValued"};\n'
         'inline constexpr velmor::KeyDeclaration demoMoreKeys[] = {\n'
         '    {DemoValued, velmor::KeyType::TruthValue, "YES", "planted"},\n};\n}\n', "demoMoreKeys declares built-in values"),
        ("a misspelt key through a layer's integer reader", "app/demo/reader.cpp",
         'std::int64_t plantedRows() { return integerSetting(u"DemoCuont"_s); }\n', "in integerSetting()"),
        ("a misspelt key through a layer's truth-value reader", "app/demo/reader.cpp",
         'bool plantedCard() { return boolSetting(QLatin1StringView("DemoEnabeld")); }\n', "in boolSetting()"),
        ("a misspelt key through the declared readers", "app/demo/reader.cpp",
         'bool plantedDeclared() { return velmor::declaredBool({demoSettingsKeys}, "DemoEnabeld"_L1); }\n', "in declaredBool()"),
        ("a user-info key spelled at its use", "app/demo/reader.cpp",
         'bool plantedInfo(const velmor::Dictionary& info) { return info.contains(u"demoDevice"_s); }\n',
         "the user-info key demoDevice"),
        ("a built-in value repeated where its setting is read", "app/demo/reader.cpp",
         'bool plantedNull() { return velmor::UserDefaults::standard().objectForKey(DemoCount).isNull() ? 8 : 0; }\n',
         "DemoCount is read with a built-in value of the call site's own"),
    ]

    def replaced(relative, old, new):
        def change(tree):
            path = os.path.join(tree, relative)
            text = open(path, encoding="utf-8").read()
            assert old in text, f"{relative} holds no {old}"
            open(path, "w", encoding="utf-8").write(text.replace(old, new, 1))
        return change

    def together(*changes):
        def change(tree):
            for one in changes:
                one(tree)
        return change

    changed_plants = [
        ("a misspelt connection key in the preferences' bindings",
         replaced("resources/PreferencesBindings.plist", "nameField = name;", "nameField = nmae;"),
         "nameField binds nmae, which no layer declares"),
        ("a misspelt setting in the preferences' bindings",
         replaced("resources/PreferencesBindings.plist", "demoCheckbox = DemoEnabled;", "demoCheckbox = DemoEnabeld;"),
         "demoCheckbox binds DemoEnabeld, which no layer declares"),
        ("a popup's misspelt setting in the preferences' bindings",
         replaced("resources/PreferencesBindings.plist", "key = DemoCount;", "key = DemoCuont;"),
         "countPopup binds DemoCuont, which no layer declares"),
        # The declaration's value changes; a call site that kept the old one would now disagree.
        ("a built-in value changed in its table while a call site keeps the old one",
         together(replaced("app/demo/settings_keys.h", 'velmor::integerWithin(0, 100), "8"', 'velmor::integerWithin(0, 100), "12"'),
                  replaced("app/demo/reader.cpp", "integerSetting(DemoCount) > 0", "integerSetting(DemoCount, 8) > 0")),
         "DemoCount is read with a built-in value of the call site's own, in integerSetting()"),
    ]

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

    config_plants = [
        ("a Logging key that no layer declares", lambda groups: groups[1]["contents"].append("TraceNobody"),
         "TraceNobody of the group \"Demo group\" is declared by no layer"),
        ("a declared trace key that its group leaves out", lambda groups: groups[1]["contents"].remove("TraceDemoVerbose"),
         "TraceDemoVerbose is declared in the Logging group"),
    ]
    return tree_check.planted_faults(
        check, tree_check.fixture_copy(fixture),
        [(what, appended(relative, text), expected) for what, relative, text, expected in plants] + changed_plants +
        [(what, logging_config_changed(edit_groups), expected) for what, edit_groups, expected in config_plants])


if __name__ == "__main__":
    fixture = os.path.join(os.path.dirname(os.path.realpath(__file__)), "fixture")
    sys.exit(tree_check.run(sys.argv, check, lambda root: self_test(fixture), "keys: every key is declared once and read by its name"))
