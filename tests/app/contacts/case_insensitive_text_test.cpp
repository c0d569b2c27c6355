// Comparing and searching without regard to letter case answers as Qt does, plain ASCII
// or not.

#include "contacts/case_insensitive_text.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

struct Pair {
    const char16_t* a;
    const char16_t* b;
};

// Texts that end in every way a search or comparison can: at the start, the end, across
// letter case, past the end, with characters outside ASCII that fold onto ASCII ones (the
// Kelvin sign onto "k", the long s onto "s") or onto nothing ASCII at all.
const Pair kPairs[] = {
    {u"Anna Berg", u"ann"},
    {u"Anna Berg", u"BERG"},
    {u"Anna Berg", u"berg "},
    {u"Anna Berg", u"a b"},
    {u"Anna Berg", u"Anna Berg"},
    {u"Anna Berg", u"Anna Bergen"},
    {u"Anna Berg", u""},
    {u"", u""},
    {u"", u"a"},
    {u"aaab", u"aab"},
    {u"Company 123", u"comp"},
    {u"[bracket]_under", u"_UNDER"},
    {u"@", u"`"},
    {u"Zoë Müller", u"mül"},
    {u"Zoë Müller", u"MÜL"},
    {u"Zoë Müller", u"zoe"},
    {u"Zoë Müller", u"ller"},
    {u"\u212Aarl", u"karl"},
    {u"\u212Aarl", u"KA"},
    {u"Karl", u"\u212Aa"},
    {u"Ga\u017Fse", u"gasse"},
    {u"Ga\u017Fse", u"ass"},
    {u"\u0130stanbul", u"istanbul"},
    {u"\U0001D400x", u"x"},
    {u"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz",
     u"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQ"},
};

TEST(CaseInsensitiveText, ContainsAnswersAsQt)
{
    for (const Pair& p : kPairs) {
        for (const auto& [text, part] : {std::pair{p.a, p.b}, std::pair{p.b, p.a}}) {
            const QString t = QString::fromUtf16(text);
            const QString s = QString::fromUtf16(part);
            EXPECT_EQ(containsIgnoringCase(t, s), t.contains(s, Qt::CaseInsensitive)) << t.toStdString() << " / " << s.toStdString();
        }
    }
}

TEST(CaseInsensitiveText, CompareAnswersAsQt)
{
    const auto sign = [](int order) { return (order > 0) - (order < 0); };
    for (const Pair& p : kPairs) {
        for (const auto& [a, b] : {std::pair{p.a, p.b}, std::pair{p.b, p.a}, std::pair{p.a, p.a}}) {
            const QString x = QString::fromUtf16(a);
            const QString y = QString::fromUtf16(b);
            EXPECT_EQ(compareIgnoringCase(x, y), sign(x.compare(y, Qt::CaseInsensitive))) << x.toStdString() << " / " << y.toStdString();
        }
    }
}

} // namespace
