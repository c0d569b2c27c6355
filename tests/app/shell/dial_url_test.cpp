// Which URLs dial which number.

#include "shell/dial_url.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

using Kind = DialURLRequest::Kind;

// Runs each row through parseDialURL with "velmor" as the program's own scheme. Rows that are not
// dialled also expect an empty number, so a refused URL must not hand on a partly decoded one.
TEST(DialURL, Table)
{
    struct Case {
        QString url;
        Kind kind;
        QString number;
    };
    // One digit over the limit, while `longest` has exactly kMaximumDialURLNumberLength digits.
    // The two rows pin the limit as inclusive, and show that "tel:" does not count towards it.
    const QString overlong = QStringLiteral("tel:") + QString(kMaximumDialURLNumberLength + 1, u'1');
    const QString longest = QString(kMaximumDialURLNumberLength, u'1');
    const QList<Case> cases = {
        {QStringLiteral("tel:+49301234"), Kind::Dial, QStringLiteral("+49301234")},
        {QStringLiteral("call:030 1234"), Kind::Dial, QStringLiteral("030 1234")},
        {QStringLiteral("callto://+49301234"), Kind::Dial, QStringLiteral("+49301234")},
        {QStringLiteral("velmor:0301234"), Kind::Dial, QStringLiteral("0301234")},
        {QStringLiteral("tel:%2B49%20301234"), Kind::Dial, QStringLiteral("+49 301234")},
        {QStringLiteral("tel:"), Kind::Dial, QString()},
        {QStringLiteral("tel:") + longest, Kind::Dial, longest},
        {QStringLiteral("tel:0301\t23\u00074\u200e"), Kind::Dial, QStringLiteral("0301234")},
        {QStringLiteral("tel:%0A0301234%00"), Kind::Dial, QStringLiteral("0301234")},
        {QStringLiteral("TEL:0301234"), Kind::Ignore, QString()},
        {QStringLiteral("Velmor:0301234"), Kind::Ignore, QString()},
        {QStringLiteral("sip:0301234"), Kind::Ignore, QString()},
        {QString(), Kind::Ignore, QString()},
        {QStringLiteral(":0301234"), Kind::Ignore, QString()},
        {QStringLiteral("tel:030:1234"), Kind::Malformed, QString()},
        {QStringLiteral("tel:%2"), Kind::Malformed, QString()},
        {QStringLiteral("tel:0301%G4"), Kind::Malformed, QString()},
        {QStringLiteral("tel:%FF%FE"), Kind::Malformed, QString()},
        {overlong, Kind::Malformed, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const DialURLRequest request = parseDialURL(c.url, QStringLiteral("velmor"));
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.number, c.number);
    }
    // A malformed request still carries its scheme: the second colon spoils the number, not the
    // "tel" before it.
    EXPECT_EQ(parseDialURL(QStringLiteral("tel:1:2"), QStringLiteral("velmor")).scheme, QStringLiteral("tel"));
}

} // namespace
