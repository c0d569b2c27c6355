/*
 * Checks two helpers that search forward from a scanner's position, one stopping in front of the
 * target and one behind it. Both return whether they found it and leave the position alone when
 * they did not. The first test makes single calls from chosen positions, the second alternates the
 * helpers to walk through key=value fields.
 */
#include "foundation/Scanner.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

using namespace QKFoundation;

namespace {

TEST(Scanner, ScanUpToAndPastAStringOrStayWhereItWas)
{
    const QString text = QStringLiteral("name: value; other: x");
    using Scan = bool (*)(Scanner&, const QString&);
    // The text is 21 characters long, with colons at 4 and 18 and "; " at 11. Scanning past ": "
    // from 0 finds it at 4 and ends at 4 + 2 = 6.
    const struct {
        const char* what;
        qsizetype start;
        Scan scan;
        QString target;
        bool expected;
        qsizetype location;
    } cases[] = {
        {"up to a later string", 0, scanUpToString, QStringLiteral(":"), true, 4},
        {"up to the string it stands on", 4, scanUpToString, QStringLiteral(":"), true, 4},
        {"up to the next occurrence", 5, scanUpToString, QStringLiteral(":"), true, 18},
        {"up to a missing string", 2, scanUpToString, QStringLiteral("zzz"), false, 2},
        {"up to a string behind the position", 12, scanUpToString, QStringLiteral("name"), false, 12},
        {"up to anything at the end", 21, scanUpToString, QStringLiteral("x"), false, 21},
        {"past a later string", 0, scanPastString, QStringLiteral(": "), true, 6},
        {"past the string it stands on", 11, scanPastString, QStringLiteral("; "), true, 13},
        {"past the string at the very end", 13, scanPastString, QStringLiteral("x"), true, 21},
        {"past a missing string", 2, scanPastString, QStringLiteral("zzz"), false, 2},
        {"past an empty string", 3, scanPastString, QString(), false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scanner scanner(text);
        scanner.setScanLocation(c.start);
        EXPECT_EQ(c.scan(scanner, c.target), c.expected);
        EXPECT_EQ(scanner.scanLocation(), c.location);
    }
}

TEST(Scanner, WalksFieldByField)
{
    // The first round stops at 1, takes "a" from 0 to 1 and moves past the ";" at 3, so the next
    // field starts at 4.
    Scanner scanner(QStringLiteral("a=1;b=2;c=3"));
    QStringList keys;
    qsizetype fieldStart = 0;
    while (scanUpToString(scanner, QStringLiteral("="))) {
        keys.append(scanner.string().mid(fieldStart, scanner.scanLocation() - fieldStart));
        // Without this break the loop would not end: the scanner would still stand on the last
        // "=", and scanning up to it succeeds again.
        if (!scanPastString(scanner, QStringLiteral(";")))
            break;
        fieldStart = scanner.scanLocation();
    }
    EXPECT_EQ(keys, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(scanner.scanLocation(), 9); // the last "=" has no ";" behind it
}

} // namespace
