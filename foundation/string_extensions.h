#pragma once

// The QKFoundation string operations: defaults, searching, trimming, splitting into lines
// and parts, the system's truth value of a text, URL encoding, the MD5 text, appending to
// a file, repeating, localized texts and new UUID texts.
//
// Lengths, indexes and single characters are UTF-16 code units, as QString counts them;
// character sets are asked per character (a surrogate pair is one character). Where a
// missing text and an empty one mean different things, the argument or the result is a
// std::optional<QString>. No operation throws for a missing argument: each gives the
// result written beside it.
//
// Where Qt has an operation of the same purpose, these differ on purpose and are the ones
// the whole system uses: trim() trims whitespaceAndControlCharacterSet() (QString::trimmed
// leaves format characters and the bell and takes other spaces), boolValue() reads a
// leading integer ("2x" is true where QString::toInt fails), componentsSeparatedBy...
// treats a run of separators as one, and containsString() is false for an empty argument.

#include "foundation/character_sets.h"
#include "foundation/export.h"

#include "core/format.h"

#include <QLocale>
#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <compare>
#include <cstdint>
#include <optional>

namespace QKFoundation {

// ---- Defaults and searching

// `value` when it is given, else `defaultValue`.
QKFOUNDATION_EXPORT QString asDefaultOr(const QString& defaultValue, const std::optional<QString>& value);
QKFOUNDATION_EXPORT bool isEmpty(const QString& text);
// False for a missing or empty `other` (also when `text` is empty); else whether `other`
// occurs in `text`, letter case counting.
QKFOUNDATION_EXPORT bool containsString(const QString& text, const std::optional<QString>& other);
// As containsString(), ignoring letter case when `caseInsensitive`.
QKFOUNDATION_EXPORT bool containsStringCaseInsensitiveSearch(const QString& text, const std::optional<QString>& other,
                                                             bool caseInsensitive);
// Whether any character is a Unicode decimal digit (Arabic-Indic and other scripts count).
QKFOUNDATION_EXPORT bool containsDecimalDigit(const QString& text);
// The text after the first occurrence of `other`; std::nullopt when `other` is missing,
// empty or does not occur.
QKFOUNDATION_EXPORT std::optional<QString> substringFromEndOfString(const QString& text, const std::optional<QString>& other);
QKFOUNDATION_EXPORT std::uint64_t occurrenceCountOfCharacter(const QString& text, char16_t character);

// ---- Trimming and replacing

QKFOUNDATION_EXPORT QString trimLeftCharactersOfCharacterSet(const QString& text, const CharacterSet& set);
QKFOUNDATION_EXPORT QString trimRightCharactersOfCharacterSet(const QString& text, const CharacterSet& set);
QKFOUNDATION_EXPORT QString trimCharactersOfCharacterSet(const QString& text, const CharacterSet& set);
// Trims whitespaceAndControlCharacterSet().
QKFOUNDATION_EXPORT QString trim(const QString& text);
// Every character of `set` replaced by `replacement`, each one on its own (a run of three
// gives three copies). A missing replacement gives `text` unchanged.
QKFOUNDATION_EXPORT QString stringByReplacingEveryOccurrenceOfCharactersFromSet(const QString& text, const CharacterSet& set,
                                                                                const std::optional<QString>& replacement);
QKFOUNDATION_EXPORT QString stringByRemovingEveryOccurrenceOfCharactersFromSet(const QString& text, const CharacterSet& set);

// ---- Lines and parts

// The lines: a line ends at any character of CharacterSet::lineBreaks(); a line feed and
// a carriage return together (either order) end one line; a break at the very end leaves
// one more, empty line. An empty text has no lines.
QKFOUNDATION_EXPORT QStringList componentsSeparatedByLineBreak(const QString& text);
// The parts between runs of separators: a run counts as one separator; a separator at
// the start or the end leaves an empty first or last part. An empty text has no parts.
QKFOUNDATION_EXPORT QStringList componentsSeparatedByCharacterSet(const QString& text, const CharacterSet& set);
// componentsSeparatedByCharacterSet() with CharacterSet::whitespace() (line breaks are not in it).
QKFOUNDATION_EXPORT QStringList componentsSeparatedByWhitespace(const QString& text);
QKFOUNDATION_EXPORT QStringList componentsSeparatedByWhitespaces(const QString& text); // the same
// Every line led by `indent`, the lines joined by line feeds; a missing indent gives `text`.
QKFOUNDATION_EXPORT QString stringByIndentingLinesWithString(const QString& text, const std::optional<QString>& indent);
// `text` with "\n" appended unless it is empty or already ends with a line break.
QKFOUNDATION_EXPORT QString addMissingNewline(const QString& text);

// ---- Reading and comparing

// The system's truth value of a text: "YES" in any letter case, or a leading integer
// (blanks skipped, optional sign, clamped to 32 bits) that is not 0. So "yes", "1", "-7",
// "  42" and "2x" are true; "NO", "0", "", "true", "on", "y" and "0x1" are false.
QKFOUNDATION_EXPORT bool boolValue(const QString& text);
// Longer texts first: less when `text` is longer than `other`, greater when shorter.
QKFOUNDATION_EXPORT std::strong_ordering compareLength(const QString& text, const QString& other);

// ---- URL encoding (UTF-8 bytes, upper-case escapes)

// Percent-encoded; what stays as it is: the URL path's characters (RFC 3986: unreserved,
// sub-delims, ":", "@", "/") less every character of `exceptions`.
QKFOUNDATION_EXPORT QString urlEncodedStringWithExceptions(const QString& text, const std::optional<QString>& exceptions);
// urlEncodedStringWithExceptions() with ":/?@$&+,;=# ".
QKFOUNDATION_EXPORT QString urlEncodedString(const QString& text);
QKFOUNDATION_EXPORT QString urlPathEncodedString(const QString& text);  // the path's characters stay
QKFOUNDATION_EXPORT QString urlQueryEncodedString(const QString& text); // the query's characters stay ("/" and "?" too)
// Every "%XX" replaced by the character its UTF-8 bytes give ("+" stays "+"); std::nullopt
// when a "%" is not followed by two hexadecimal digits or the bytes are not UTF-8.
QKFOUNDATION_EXPORT std::optional<QString> urlDecodedString(const QString& text);

// ---- Digests and files

// The MD5 digest of the UTF-8 bytes up to the first zero byte, as 32 lower-case hex digits.
QKFOUNDATION_EXPORT QString md5String(const QString& text);
// Appends `text` in `encoding` at the end of the file, creating it when missing; an
// existing file is never truncated. False for a missing path, a file that cannot be
// opened, a text that the encoding cannot represent (or with an unpaired surrogate), or a
// failed write; the file is closed in every case.
QKFOUNDATION_EXPORT bool appendToFile(const QString& text, const std::optional<QString>& path, QStringConverter::Encoding encoding);

// ---- Making texts

// std::nullopt for a missing text, a negative count or a result too large to hold; the
// empty text for a count of 0 or an empty text; else `text` repeated `count` times.
QKFOUNDATION_EXPORT std::optional<QString> stringByRepeating(const std::optional<QString>& text, std::int64_t count);
// A new random UUID: 36 characters, upper-case hex digits in groups of 8-4-4-4-12.
QKFOUNDATION_EXPORT QString stringWithNewUUID();

// ---- Localized texts of the main bundle's default table (the key when it has no entry)

QKFOUNDATION_EXPORT QString localizedString(const QString& key);
// The text for `key`; `english` when the table has none or there is no main bundle.
QKFOUNDATION_EXPORT QString localizedString(const QString& key, const QString& english);
// The localized text as a format, filled with the arguments without a locale ...
QKFOUNDATION_EXPORT QString localizedFormatArguments(const QString& key, velmor::FormatArgs arguments);
// ... or for `locale`.
QKFOUNDATION_EXPORT QString localizedFormatLocaleArguments(const QString& key, const QLocale& locale, velmor::FormatArgs arguments);
// The localized text itself, never read as a format (a "%" in it stays): the result of
// the format "%@" with the text, for the user's locale or without one.
QKFOUNDATION_EXPORT QString localizedStringWithLocalizedFormat(const QString& key);
QKFOUNDATION_EXPORT QString stringWithLocalizedFormat(const QString& key);

template <class... A>
QString localizedFormat(const QString& key, const A&... arguments)
{
    return velmor::withFormatArgs([&](velmor::FormatArgs list) { return localizedFormatArguments(key, list); }, arguments...);
}

template <class... A>
QString localizedFormatLocale(const QString& key, const QLocale& locale, const A&... arguments)
{
    return velmor::withFormatArgs([&](velmor::FormatArgs list) { return localizedFormatLocaleArguments(key, locale, list); }, arguments...);
}

} // namespace QKFoundation
