#!/usr/bin/env python3
"""Holds the sources to the layers that docs/layers.md writes down.

The table of docs/layers.md gives each folder the folders it may use; a folder may use
those and, through them, whatever they may use in turn. This check fails on:
  - an `#include "..."` of a .h or .cpp file that reaches a folder its row may not use, by
    the include names ("core/...", "system/vcard/...", "QKTelephony/ui/...",
    "connections/...": a folder's path without platform/ or app/; the test support's own
    headers by their bare names), and an include by a relative path that leaves its folder;
  - a library linked by a CMakeLists.txt (target_link_libraries; the LIBS and BELOW of
    velmor_add_test_support_layer) that belongs to a folder the row may not use;
  - a source file in a folder that no row holds, a row whose folder does not exist, a use
    that is no row, and rows that go round.

    check_layers.py <source folder>              checks the tree
    check_layers.py --self-test <source folder>  also shows that upward and sideways
                                                 includes and links planted in a copy of
                                                 the tree fail, one at a time
"""

import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
import tree_check  # noqa: E402  (the shared command line, in tests/)

TABLE = "docs/layers.md"
# The folders whose sources and CMakeLists the table holds.
SOURCE_FOLDERS = ("platform", "foundation", "QKTelephony", "app", "tests/support")
SUPPORT = "tests/support/"

TABLE_HEADER = re.compile(r"^\|\s*folder\s*\|\s*may use\s*\|")
QUOTED = re.compile(r"`([^`]+)`")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
DEFINITION = re.compile(r"\b(?:velmor_add_library|add_library|add_executable)\s*\(\s*([A-Za-z0-9_.+-]+)")
LINK = re.compile(r"\btarget_link_libraries\s*\(([^)]*)\)")
SUPPORT_LAYER = re.compile(r"\bvelmor_add_test_support_layer\s*\(([^)]*)\)")
SUPPORT_TARGET = re.compile(r"velmor_test_support_(\w+)")
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES"}


def read_table(root):
    """The rows {folder: [uses]} of the tables of docs/layers.md, with the table's problems."""
    rows, lines, problems = {}, {}, []
    try:
        text = open(os.path.join(root, TABLE), encoding="utf-8").read().split("\n")
    except OSError as error:
        return rows, lines, [f"{TABLE}: cannot be read: {error}"]
    in_table = False
    for number, line in enumerate(text, 1):
        if TABLE_HEADER.match(line):
            in_table = True
            continue
        if not line.startswith("|"):
            in_table = False
            continue
        if not in_table or re.fullmatch(r"[|\s:-]+", line):
            continue
        cells = line.strip().strip("|").split("|")
        folder = QUOTED.findall(cells[0])
        if len(folder) != 1 or len(cells) < 2:
            problems.append(f"{TABLE}:{number}: a row names its folder `in backquotes`, then the folders it may use")
            continue
        folder = folder[0].strip("/")
        if folder in rows:
            problems.append(f"{TABLE}:{number}: {folder} has a row already (line {lines[folder]})")
            continue
        rows[folder] = [use.strip("/") for use in QUOTED.findall(cells[1])]
        lines[folder] = number
    if not rows:
        problems.append(f"{TABLE}: has no table `| folder | may use |`")
    for folder, uses in rows.items():
        if not os.path.isdir(os.path.join(root, folder)):
            problems.append(f"{TABLE}:{lines[folder]}: {folder} is no folder of the tree")
        for use in uses:
            if use not in rows:
                problems.append(f"{TABLE}:{lines[folder]}: {folder} may use {use}, which has no row")
    return rows, lines, problems


def cycles(rows):
    """Each use that leads back to a folder on the way to it, as the path that goes round."""
    found, state, path = [], {}, []

    def visit(folder):
        state[folder] = "open"
        path.append(folder)
        for use in rows.get(folder, []):
            if state.get(use) == "open":
                found.append(path[path.index(use):] + [use])
            elif use in rows and use not in state:
                visit(use)
        path.pop()
        state[folder] = "done"

    for folder in rows:
        if folder not in state:
            visit(folder)
    return found


def closures(rows):
    """{folder: every folder it may use}, its own included."""
    result = {}
    for folder in rows:
        seen, todo = {folder}, list(rows[folder])
        while todo:
            use = todo.pop()
            if use in rows and use not in seen:
                seen.add(use)
                todo.extend(rows[use])
        result[folder] = seen
    return result


def include_name(folder):
    """The name that an include of `folder`'s headers starts with; None for the test support."""
    if folder.startswith(SUPPORT):
        return None
    for prefix in ("platform/", "app/"):
        if folder.startswith(prefix):
            return folder[len(prefix):]
    return folder


def row_of(rows, folder):
    """The row that holds `folder`: its own, else its nearest parent's."""
    while folder:
        if folder in rows:
            return folder
        folder = os.path.dirname(folder)
    return None


def walk(root, accept):
    for top in SOURCE_FOLDERS:
        for base, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if accept(name):
                    path = os.path.join(base, name)
                    yield os.path.relpath(path, root), path


def without_comments(text):
    """CMake text with its # comments blanked (newlines kept, so line numbers hold)."""
    out, in_string, i = [], False, 0
    while i < len(text):
        c = text[i]
        if in_string:
            if c == "\\":
                out.append(text[i:i + 2])
                i += 2
                continue
            if c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c == "#":
            end = text.find("\n", i)
            i = len(text) if end < 0 else end
            continue
        out.append(c)
        i += 1
    return "".join(out)


def check(root):
    """The problems of the tree at `root`, one line each."""
    rows, _, problems = read_table(root)
    if not rows:
        return problems
    for path in cycles(rows):
        problems.append(f"{TABLE}: the rows go round: " + " -> ".join(path))
    may = closures(rows)
    names = {include_name(folder): folder for folder in rows if include_name(folder)}

    def refused(row, used):
        return used not in may[row]

    def described(row):
        return f"{row} may not use (its row: {', '.join(rows[row]) or 'nothing'})"

    # The test support's headers by their bare names, and the folders that hold them.
    support_headers = {}
    for relative, _ in walk(root, lambda name: name.endswith(".h")):
        if relative.startswith(SUPPORT):
            support_headers.setdefault(os.path.basename(relative), set()).add(row_of(rows, os.path.dirname(relative)))

    for relative, path in walk(root, lambda name: name.endswith((".h", ".cpp"))):
        row = row_of(rows, os.path.dirname(relative))
        if row is None:
            problems.append(f"{relative}: no row of {TABLE} holds its folder")
            continue
        for number, line in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            include = match.group(1)
            if include.startswith("../") or "/../" in include:
                problems.append(f"{relative}:{number}: \"{include}\" leaves its folder by a relative path")
                continue
            prefixes = [name for name in names if include.startswith(name + "/")]
            if prefixes:
                used = names[max(prefixes, key=len)]
                if refused(row, used):
                    problems.append(f"{relative}:{number}: \"{include}\" reaches {used}, which {described(row)}")
            elif row.startswith(SUPPORT) and "/" not in include and include in support_headers:
                holders = support_headers[include]
                if row not in holders and all(refused(row, used) for used in holders):
                    problems.append(f"{relative}:{number}: \"{include}\" reaches {min(holders)}, which {described(row)}")

    # The libraries, each with the row of the folder whose CMakeLists adds it; the test
    # support's layers by their names.
    lists = [(relative, without_comments(open(path, encoding="utf-8").read()))
             for relative, path in walk(root, lambda name: name == "CMakeLists.txt")]
    libraries = {}
    for relative, text in lists:
        owner = row_of(rows, os.path.dirname(relative))
        if owner:
            libraries.update((match.group(1), owner) for match in DEFINITION.finditer(text))

    def library_row(target):
        support = SUPPORT_TARGET.fullmatch(target)
        if support and SUPPORT + support.group(1) in rows:
            return SUPPORT + support.group(1)
        return libraries.get(target)

    for relative, text in lists:
        links = []  # (line, linking row, what it names, the row of that)
        for match in LINK.finditer(text):
            words = match.group(1).split()
            if not words:
                continue
            owner = library_row(words[0]) or row_of(rows, os.path.dirname(relative))
            number = text.count("\n", 0, match.start()) + 1
            for word in words[1:]:
                if word not in LINK_KEYWORDS and library_row(word):
                    links.append((number, owner, word, library_row(word)))
        for match in SUPPORT_LAYER.finditer(text):
            words = match.group(1).split()
            owner = SUPPORT + words[0] if words else None
            if owner not in rows:
                continue
            number = text.count("\n", 0, match.start()) + 1
            links.append((number, owner, "velmor_test_support_core", SUPPORT + "core"))
            part = None
            for word in words[1:]:
                if word in ("LIBS", "BELOW"):
                    part = word
                elif part == "LIBS" and library_row(word):
                    links.append((number, owner, word, library_row(word)))
                elif part == "BELOW":
                    links.append((number, owner, f"BELOW {word}", SUPPORT + word))
        for number, owner, word, used in links:
            if owner is None:
                continue
            if used not in rows:
                problems.append(f"{relative}:{number}: {owner} links {word}, which has no row in {TABLE}")
            elif refused(owner, used):
                problems.append(f"{relative}:{number}: {owner} links {word} ({used}), which {described(owner)}")
    return problems


def self_test(source):
    """Checks that a copy of the tree passes and that each planted fault fails alone."""

    def copy(scratch):
        # The sources, the CMakeLists and the table: what the check reads.
        tree = os.path.join(scratch, "tree")

        def unread(base, names):
            return [name for name in names
                    if not name.endswith((".h", ".cpp", "CMakeLists.txt")) and not os.path.isdir(os.path.join(base, name))]

        for top in SOURCE_FOLDERS:
            shutil.copytree(os.path.join(source, top), os.path.join(tree, top), ignore=unread)
        os.makedirs(os.path.join(tree, "docs"))
        shutil.copy(os.path.join(source, TABLE), os.path.join(tree, TABLE))
        return tree

    def first_file(tree, pattern):
        # "folder/*.cpp": the folder's first such file (not a subfolder's), so that renames
        # leave the plant alone; any other pattern is the file itself.
        folder, name = os.path.split(pattern)
        if not name.startswith("*"):
            return pattern
        names = sorted(entry for entry in os.listdir(os.path.join(tree, folder)) if entry.endswith(name[1:]))
        if not names:
            raise RuntimeError(f"{folder} has no {name} file to plant into")
        return f"{folder}/{names[0]}"

    def appended(pattern, text):
        def change(tree):
            with open(os.path.join(tree, first_file(tree, pattern)), "a", encoding="utf-8") as file:
                file.write("\n" + (text(tree) if callable(text) else text) + "\n")
        return change

    def created(relative, text):
        def change(tree):
            os.makedirs(os.path.dirname(os.path.join(tree, relative)), exist_ok=True)
            with open(os.path.join(tree, relative), "w", encoding="utf-8") as file:
                file.write(text)
        return change

    def row_changed(folder, added_use):
        def change(tree):
            path = os.path.join(tree, TABLE)
            lines = open(path, encoding="utf-8").read().split("\n")
            for i, line in enumerate(lines):
                if line.startswith(f"| `{folder}` |"):
                    first, rest = line[1:].split("|", 1)
                    lines[i] = f"|{first}| `{added_use}`, " + rest.lstrip()
            open(path, "w", encoding="utf-8").write("\n".join(lines))
        return change

    def preferences_header(tree):
        return f'#include "preferences/{os.path.basename(first_file(tree, "app/preferences/*.h"))}"'

    plants = [
        # (what, change, text the one problem must hold)
        ("the shell included by app/contacts",
         appended("app/contacts/*.cpp", '#include "shell/AppController.h"'),
         '"shell/AppController.h" reaches app/shell, which app/contacts may not use'),
        ("a header of app/preferences included by app/dialwindow",
         appended("app/dialwindow/*.cpp", preferences_header),
         "reaches app/preferences, which app/dialwindow may not use"),
        ("app/contacts linking the shell",
         appended("app/contacts/CMakeLists.txt", "target_link_libraries(VelmorContacts PUBLIC VelmorShell)"),
         "app/contacts links VelmorShell (app/shell), which app/contacts may not use"),
        ("app/localusers linking a sibling, on a line of its own",
         appended("app/localusers/CMakeLists.txt", "target_link_libraries(VelmorLocalUsers\n  PRIVATE VelmorDialWindow)"),
         "app/localusers links VelmorDialWindow (app/dialwindow), which app/localusers may not use"),
        ("foundation included by platform/core",
         appended("platform/core/*.cpp", '#include "foundation/QKLog.h"'),
         "reaches foundation, which platform/core may not use"),
        ("QKTelephony/ui included by QKTelephony",
         appended("QKTelephony/*.cpp", '#include "QKTelephony/ui/QKAdvancedConfigurationPanelController.h"'),
         "reaches QKTelephony/ui, which QKTelephony may not use"),
        ("app/connections included by foundation",
         appended("foundation/*.cpp", '#include "connections/QKConnectionManager.h"'),
         "reaches app/connections, which foundation may not use"),
        ("an include by a relative path",
         appended("platform/ui/*.cpp", '#include "../core/value.h"'),
         '"../core/value.h" leaves its folder by a relative path'),
        ("the shell's test support included by the contacts' support",
         appended("tests/support/contacts/*.h", '#include "shell_fixture.h"'),
         "reaches tests/support/shell, which tests/support/contacts may not use"),
        ("the contacts' test support linking the shell's",
         appended("tests/support/CMakeLists.txt", "velmor_add_test_support_layer(contacts LIBS VelmorContacts BELOW shell)"),
         "tests/support/contacts links BELOW shell (tests/support/shell), which tests/support/contacts may not use"),
        ("a subsystem without a row",
         created("app/planted/planted.cpp", '#include "core/value.h"\n'),
         "app/planted/planted.cpp: no row of docs/layers.md holds its folder"),
        ("rows that go round",
         row_changed("app/contacts", "app/shell"),
         "the rows go round: app/contacts -> app/shell"),
    ]

    return tree_check.planted_faults(check, copy, plants)


if __name__ == "__main__":
    passed = f"layers: every include and every link points to a folder that {TABLE} lets its folder use"
    sys.exit(tree_check.run(sys.argv, check, self_test, passed))
