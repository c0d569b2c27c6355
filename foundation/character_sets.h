#pragma once

// Character sets: which Unicode characters belong to a class, asked one code point at a
// time. The string extensions split, trim and replace by them.

#include "foundation/export.h"

#include <QStringView>

#include <functional>
#include <memory>

namespace QKFoundation {

// An immutable set of Unicode code points, cheap to copy and safe to share between
// threads. A default-constructed set holds no character, so an operation given "no set"
// finds nothing to trim, split or replace.
class QKFOUNDATION_EXPORT CharacterSet {
public:
    using Predicate = std::function<bool(char32_t)>;

    CharacterSet() = default;
    explicit CharacterSet(Predicate contains);
    // Exactly the characters of the text (a surrogate pair counts as one character).
    static CharacterSet fromCharacters(QStringView characters);

    bool contains(char32_t codePoint) const;

    // The platform's classes, made once on first use and kept for the run.
    static const CharacterSet& whitespace();    // Unicode Zs and the tab; no line breaks
    static const CharacterSet& control();       // Unicode Cc and Cf (line feed, return, ...)
    static const CharacterSet& lineBreaks();    // LF, VT, FF, CR, U+0085, U+2028, U+2029
    static const CharacterSet& decimalDigits(); // Unicode Nd, not only 0 to 9

private:
    std::shared_ptr<const Predicate> m_contains;
};

// The three shared sets of the extensions, each made once (also when two threads ask at
// once) and kept for the run.
QKFOUNDATION_EXPORT const CharacterSet& emptyCharacterSet();
QKFOUNDATION_EXPORT const CharacterSet& nullByteCharacterSet(); // only U+0000
// whitespace() united with control().
QKFOUNDATION_EXPORT const CharacterSet& whitespaceAndControlCharacterSet();

} // namespace QKFoundation
