/*
 * Decides membership in a character set by calling a stored predicate on one code point. Copies of
 * a set share that predicate through a const pointer, and nothing changes it after construction.
 * The shared sets are function-local statics, which the language initialises once even when
 * several threads arrive together.
 */
#include "foundation/character_sets.h"

#include "foundation/code_points.h"

#include <QChar>

#include <algorithm>
#include <vector>

namespace QKFoundation {

namespace {

bool isWhitespace(char32_t c)
{
    // The tab is named apart because its Unicode category is Cc, not Zs.
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isControl(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

} // namespace

// An empty function becomes a null pointer, so contains() answers false instead of calling it,
// which would throw.
CharacterSet::CharacterSet(Predicate contains)
    : m_contains(contains ? std::make_shared<const Predicate>(std::move(contains)) : nullptr)
{}

CharacterSet CharacterSet::fromCharacters(QStringView characters)
{
    std::vector<char32_t> members;
    for (qsizetype i = 0; i < characters.size();) {
        const detail::CodePoint c = detail::codePointAt(characters, i);
        members.push_back(c.value);
        i += c.width;
    }
    // binary_search() needs sorted members, and unique() drops only neighbouring duplicates, so
    // sorting comes first: "baab" ends as a, b.
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    return CharacterSet([members = std::move(members)](char32_t c) { return std::binary_search(members.begin(), members.end(), c); });
}

bool CharacterSet::contains(char32_t codePoint) const
{
    return m_contains && (*m_contains)(codePoint);
}

const CharacterSet& CharacterSet::whitespace()
{
    static const CharacterSet set(isWhitespace);
    return set;
}

const CharacterSet& CharacterSet::control()
{
    static const CharacterSet set(isControl);
    return set;
}

const CharacterSet& CharacterSet::lineBreaks()
{
    static const CharacterSet set([](char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; });
    return set;
}

const CharacterSet& CharacterSet::decimalDigits()
{
    static const CharacterSet set([](char32_t c) { return QChar::category(c) == QChar::Number_DecimalDigit; });
    return set;
}

const CharacterSet& emptyCharacterSet()
{
    static const CharacterSet set;
    return set;
}

const CharacterSet& nullByteCharacterSet()
{
    static const CharacterSet set([](char32_t c) { return c == 0; });
    return set;
}

const CharacterSet& whitespaceAndControlCharacterSet()
{
    // Line feed, return and U+0085 come in as control characters; U+2028 and U+2029 have
    // categories of their own (Zl, Zp) and stay out.
    static const CharacterSet set([](char32_t c) { return isWhitespace(c) || isControl(c); });
    return set;
}

} // namespace QKFoundation
