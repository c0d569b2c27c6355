#!/usr/bin/env python3
"""Holds the sources to the file-naming rule of docs/conventions.md.

  - platform/ names every file in snake_case (`user_defaults.h`), a class's or not;
  - the frameworks' headers carry their prefix in PascalCase (`QKTelephony…`, `QK…`), since
    plug-ins include them by those names: QKTelephony/ and foundation/'s QK headers are not
    checked;
  - app/ and foundation/ otherwise: a header that holds the class (or struct) of its name
    is named for it in PascalCase (`ConnectionPasswords.h`), its source beside it under the
    same name; every other header is snake_case, named for what it holds (`ldap_filter.h`).

This check fails on a platform/ source not in snake_case; on an app/ or foundation/ header
named in PascalCase that defines no class or struct of that name, one named in snake_case
that defines the class or struct its name spells in PascalCase (`scanner.h` holding
`Scanner`, `ldap_handle.h` holding `LDAPHandle`), and one named in neither case.

    check_file_names.py <source folder>              checks the tree
    check_file_names.py --self-test <source folder>  also shows that planted faults in the
                                                     fixture tree (tests/conventions/fixture)
                                                     fail
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
import tree_check  # noqa: E402  (the shared command line, in tests/)

SOURCE_SUFFIXES = (".h", ".cpp")
SNAKE_CASE = re.compile(r"[a-z0-9]+(?:_[a-z0-9]+)*")
PASCAL_CASE = re.compile(r"[A-Z][A-Za-z0-9]*")
# The frameworks' headers, named by their prefix whatever they hold.
FRAMEWORK_PREFIX = "QK"

# A class or struct defined (not declared): `class VELMOR_EXPORT Name final : public Base {`.
# An `enum class` is no class; the leading words are export macros and attributes.
DEFINITION = re.compile(r"\b(enum\s+)?(?:class|struct)\s+((?:\w+\s+|\[\[[^\]]*\]\]\s*)*?)(\w+)\s*"
                        r"(?:final\s*)?(?::[^;{}()]*)?\{")
# Comments and literals, which may spell `class X {` or open a comment: one pass, left to right.
NOT_CODE = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'',
                      re.DOTALL)


def defined_classes(path):
    """The names of the classes and structs that the file defines, at any depth."""
    with open(path, encoding="utf-8") as file:
        text = NOT_CODE.sub(" ", file.read())
    return {m.group(3) for m in DEFINITION.finditer(text) if not m.group(1)}


def source_files(root, folder):
    for base, dirs, files in os.walk(os.path.join(root, folder)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(base, name)
                yield os.path.relpath(path, root), path


def header_problem(relative, path):
    """Why an app/ or foundation/ header breaks the rule, or None."""
    stem = os.path.basename(relative)[: -len(".h")]
    if relative.startswith("foundation/") and stem.startswith(FRAMEWORK_PREFIX) and PASCAL_CASE.fullmatch(stem):
        return None
    classes = defined_classes(path)
    if PASCAL_CASE.fullmatch(stem):
        if stem not in classes:
            return f"{relative}: named in PascalCase but defines no class or struct {stem}; name it in snake_case for what it holds"
        return None
    if SNAKE_CASE.fullmatch(stem):
        spelt = stem.replace("_", "").lower()
        named = sorted(c for c in classes if c.lower() == spelt)
        if named:
            return f"{relative}: defines {named[0]}, so it is named {named[0]}.h, its source {named[0]}.cpp"
        return None
    return f"{relative}: named neither in PascalCase for its class nor in snake_case"


def check(root):
    """The files that break the naming rule, as lines."""
    problems = []
    for relative, _ in source_files(root, "platform"):
        name = os.path.basename(relative)
        if not SNAKE_CASE.fullmatch(os.path.splitext(name)[0]):
            problems.append(f"{relative}: platform/ names every file in snake_case")
    for folder in ("app", "foundation"):
        for relative, path in source_files(root, folder):
            if relative.endswith(".h"):
                problem = header_problem(relative, path)
                if problem:
                    problems.append(problem)
    return problems


def self_test(fixture):
    """Checks that the fixture passes and that each planted fault fails; problems as lines."""
    plants = [
        # (what, file written, its text, text the problem must hold)
        ("a platform file in PascalCase", "platform/core/UserDefaults.h",
         "namespace velmor {\nclass UserDefaults {\n};\n}\n", "platform/core/UserDefaults.h: platform/"),
        ("a PascalCase header without its class", "app/demo/LDAPFilter.h",
         "// class LDAPFilter { is only a comment\nclass LDAPHandle;\nenum class LDAPFilter { Any };\n"
         "QString ldapFilter(const QString& text);\n", "app/demo/LDAPFilter.h: named in PascalCase"),
        ("a snake_case header holding the class of its name", "app/demo/ldap_handle.h",
         "class DEMO_EXPORT LDAPHandle final : public QObject {\n    Q_OBJECT\n};\n", "defines LDAPHandle"),
        ("a snake_case foundation header holding the struct of its name", "foundation/scanner.h",
         "template <typename T>\nstruct [[nodiscard]] Scanner {\n    T value;\n};\n", "foundation/scanner.h: defines Scanner"),
        ("a header named in neither case", "app/demo/demoHelpers.h", "int demoHelper();\n", "named neither"),
    ]

    def written(relative, text):
        def change(tree):
            path = os.path.join(tree, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as file:
                file.write(text)
        return change

    return tree_check.planted_faults(check, tree_check.fixture_copy(fixture),
                                     [(what, written(relative, text), expected) for what, relative, text, expected in plants])


if __name__ == "__main__":
    fixture = os.path.join(os.path.dirname(os.path.realpath(__file__)), "fixture")
    sys.exit(tree_check.run(sys.argv, check, lambda root: self_test(fixture), "file_names: every file is named as docs/conventions.md says"))
