// Outside values as log lines show them.

#include "core/outside_text.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

// Feeds raw strings and one nested value through loggableOutsideText and loggableOutsideValue and
// compares the exact results. Control characters and invisible line or direction marks must come
// out as visible escapes, while ordinary letters and emoji stay as they are. Texts and arrays
// beyond their limit end in a count of what was dropped.
TEST(OutsideTextTest, ControlCharactersAreEscaped)
{
    struct Case {
        QString text;
        QString shown;
    };
    const QList<Case> cases = {
        {QStringLiteral("+49 30 1234"), QStringLiteral("+49 30 1234")},
        {QStringLiteral("tel:1\nFAKE LOG LINE"), QStringLiteral("tel:1\\nFAKE LOG LINE")},
        {QStringLiteral("a\r\tb"), QStringLiteral("a\\r\\tb")},
        {QStringLiteral("\x1b[2J\x1b]0;title\x07"), QStringLiteral("\\e[2J\\e]0;title\\x07")},
        {QString(QChar(0)) + QStringLiteral("x") + QChar(0x7F) + QChar(0x9B), QStringLiteral("\\x00x\\x7F\\x9B")},
        {QStringLiteral("a") + QChar(0x2028) + QChar(0x202E) + QStringLiteral("cba"), QStringLiteral("a\\u2028\\u202Ecba")},
        {QStringLiteral("Müller 😀"), QStringLiteral("Müller 😀")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loggableOutsideText(c.text), c.shown) << c.text.toStdString();
}

TEST(OutsideTextTest, LongTextsAreCutAtTheLimitButNeverInsideACharacter)
{
    const QString big(1024 * 1024, u'9');
    const QString shown = loggableOutsideText(big);
    EXPECT_EQ(shown, QString(kLoggedOutsideTextLimit, u'9') + QStringLiteral("...[%1 more]").arg(big.size() - kLoggedOutsideTextLimit));

    const QString emoji = QStringLiteral("ab😀");
    // The emoji takes two UTF-16 units, so the text has four. A limit of 3 would split the pair:
    // the cut moves back to 2 and both units count as dropped. A limit of 4 fits the whole text
    // and adds no marker.
    EXPECT_EQ(loggableOutsideText(emoji, 3), QStringLiteral("ab...[2 more]"));
    EXPECT_EQ(loggableOutsideText(emoji, 4), emoji);
}

TEST(OutsideTextTest, StringsInsideCollectionsAreEscapedAndCollectionsCut)
{
    Array many;
    for (int i = 0; i < 100; ++i)
        many.append(Value(QString::number(i)));
    const Value value(Dictionary{{QStringLiteral("key\n"), Value(Array{Value(QStringLiteral("\x1b[31m")), Value(many)})}});
    const Value shown = loggableOutsideValue(value);
    const Array& inner = shown.dictionary().value(QStringLiteral("key\\n")).array();
    ASSERT_EQ(inner.size(), 2);
    EXPECT_EQ(inner[0].string(), QStringLiteral("\\e[31m"));
    // The marker is itself an element, hence one more than the limit.
    ASSERT_EQ(inner[1].array().size(), kLoggedOutsideEntryLimit + 1);
    EXPECT_EQ(inner[1].array().last().string(), QStringLiteral("...[%1 more]").arg(100 - kLoggedOutsideEntryLimit));
}

} // namespace
} // namespace velmor
