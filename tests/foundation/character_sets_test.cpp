/*
 * Checks which characters belong to the predefined character sets and to sets built from a string.
 * A table pairs each predefined set with characters inside it and close to its limits, and one
 * loop asks contains() for every row. Further tests cover characters beyond 16 bits, lone
 * surrogates, the empty string, and the identity of the shared sets.
 */
#include "foundation/character_sets.h"

#include <gtest/gtest.h>

using namespace QKFoundation;

namespace {

TEST(CharacterSets, HoldTheirUnicodeClasses)
{
    // Rows with `false` matter as much as the others, since they mark where neighbouring sets
    // part. A newline is a control character and a line break but not whitespace. U+200B is
    // control and not whitespace, although it is called a space. U+2029 is a line break, yet lies
    // outside the union of whitespace and control.
    const struct {
        const char* set;
        const CharacterSet& members;
        // 32 bits wide, so that a character beyond U+FFFF, such as U+E0001, fits in one value.
        char32_t character;
        bool expected;
    } cases[] = {
        {"empty", emptyCharacterSet(), U'\0', false},
        {"empty", emptyCharacterSet(), U'a', false},
        {"null byte", nullByteCharacterSet(), U'\0', true},
        {"null byte", nullByteCharacterSet(), U'0', false},
        {"whitespace", CharacterSet::whitespace(), U' ', true},
        {"whitespace", CharacterSet::whitespace(), U'\t', true},
        {"whitespace", CharacterSet::whitespace(), 0x00A0, true}, // no-break space (Zs)
        {"whitespace", CharacterSet::whitespace(), 0x3000, true}, // ideographic space (Zs)
        {"whitespace", CharacterSet::whitespace(), U'\n', false},
        {"whitespace", CharacterSet::whitespace(), 0x2028, false}, // line separator (Zl)
        {"whitespace", CharacterSet::whitespace(), 0x200B, false}, // zero-width space (Cf)
        {"control", CharacterSet::control(), U'\n', true},
        {"control", CharacterSet::control(), U'\a', true},
        {"control", CharacterSet::control(), 0x007F, true},
        {"control", CharacterSet::control(), 0x200B, true},
        {"control", CharacterSet::control(), 0xFEFF, true},
        {"control", CharacterSet::control(), 0xE0001, true}, // language tag (Cf), outside the BMP
        {"control", CharacterSet::control(), U' ', false},
        {"whitespace and control", whitespaceAndControlCharacterSet(), U' ', true},
        {"whitespace and control", whitespaceAndControlCharacterSet(), 0x2003, true},
        {"whitespace and control", whitespaceAndControlCharacterSet(), U'\r', true},
        {"whitespace and control", whitespaceAndControlCharacterSet(), 0x200D, true},
        {"whitespace and control", whitespaceAndControlCharacterSet(), 0x2029, false},
        {"whitespace and control", whitespaceAndControlCharacterSet(), U'a', false},
        {"line breaks", CharacterSet::lineBreaks(), U'\n', true},
        {"line breaks", CharacterSet::lineBreaks(), U'\v', true},
        {"line breaks", CharacterSet::lineBreaks(), U'\f', true},
        {"line breaks", CharacterSet::lineBreaks(), U'\r', true},
        {"line breaks", CharacterSet::lineBreaks(), 0x0085, true},
        {"line breaks", CharacterSet::lineBreaks(), 0x2028, true},
        {"line breaks", CharacterSet::lineBreaks(), 0x2029, true},
        {"line breaks", CharacterSet::lineBreaks(), U'\t', false},
        {"decimal digits", CharacterSet::decimalDigits(), U'7', true},
        {"decimal digits", CharacterSet::decimalDigits(), 0x0663, true},  // Arabic-Indic three
        {"decimal digits", CharacterSet::decimalDigits(), 0x1D7CE, true}, // mathematical bold zero
        {"decimal digits", CharacterSet::decimalDigits(), 0x00B2, false}, // superscript two (No)
        {"decimal digits", CharacterSet::decimalDigits(), U'a', false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.members.contains(c.character), c.expected) << c.set << " U+" << std::hex << unsigned(c.character);
}

TEST(CharacterSets, FromCharactersHoldsExactlyThem)
{
    // The string is UTF-16, where U+1F600 takes two units, D83D and DE00. The set has to join them
    // into one character. The hyphen is an ordinary member and does not denote a range.
    const CharacterSet set = CharacterSet::fromCharacters(u"(-)\U0001F600");
    for (const char32_t c : {U'(', U'-', U')', char32_t(0x1F600)})
        EXPECT_TRUE(set.contains(c)) << unsigned(c);
    // Neither half of the surrogate pair may be a member by itself, which would happen if the
    // string were read unit by unit.
    for (const char32_t c : {U'a', U' ', char32_t(0xD83D), char32_t(0xDE00)})
        EXPECT_FALSE(set.contains(c)) << unsigned(c);

    // A surrogate without its partner cannot be joined, and is kept as a member under its own
    // value.
    const CharacterSet surrogate = CharacterSet::fromCharacters(u"\xD800");
    EXPECT_TRUE(surrogate.contains(0xD800));
    // An empty string gives an empty set; the zero that ends the literal is not taken as a
    // character.
    EXPECT_FALSE(CharacterSet::fromCharacters(u"").contains(U'\0'));
}

TEST(CharacterSets, TheSharedSetsAreMadeOnce)
{
    // Comparing addresses, not contents, shows that each call returns a reference to the same
    // object and does not build a new set.
    EXPECT_EQ(&whitespaceAndControlCharacterSet(), &whitespaceAndControlCharacterSet());
    EXPECT_EQ(&nullByteCharacterSet(), &nullByteCharacterSet());
    EXPECT_EQ(&emptyCharacterSet(), &emptyCharacterSet());
}

} // namespace
