/*
 * Scans the number at the front of a text, in UTF-16 or in single bytes. The scanners are
 * templates, and the overloads of unitAt() and isSpace() hide the encoding from them. integerOf()
 * computes its value against a limit, while realOf() collects the accepted characters and leaves
 * the rounding to strtod. Both stop at the first character that does not fit and report no error.
 */
#include "core/leading_number.h"

#include <QChar>

#include <locale.h>
#include <stdlib.h>
#include <string>

namespace velmor {

namespace {

// A text's code units, bytes widened, with the spaces its encoding knows.
char16_t unitAt(QStringView s, qsizetype i)
{
    return s[i].unicode();
}
char16_t unitAt(QByteArrayView s, qsizetype i)
{
    // Through unsigned char, byte 0xE9 becomes 0x00E9; a signed char would be extended to 0xFFE9.
    return static_cast<unsigned char>(s[i]);
}
bool isSpace(QStringView, char16_t c)
{
    return QChar(c).isSpace();
}
bool isSpace(QByteArrayView, char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool isDigit(char16_t c)
{
    // ASCII digits only, so that subtracting u'0' gives 0 to 9. QChar's own test also accepts the
    // digits of other scripts.
    return c >= u'0' && c <= u'9';
}

template <class Text>
qsizetype skipSpaces(Text s)
{
    qsizetype i = 0;
    while (i < s.size() && isSpace(s, unitAt(s, i)))
        ++i;
    return i;
}

template <class Text>
std::int64_t integerOf(Text s, std::int64_t minimum, std::int64_t maximum)
{
    qsizetype i = skipSpaces(s);
    bool negative = false;
    if (i < s.size() && (unitAt(s, i) == u'+' || unitAt(s, i) == u'-')) {
        negative = unitAt(s, i) == u'-';
        ++i;
    }
    // Adding 1 before the negation keeps the smallest 64-bit value from overflowing: a minimum of
    // -128 gives 127 + 1 = 128.
    const std::uint64_t limit = negative ? static_cast<std::uint64_t>(-(minimum + 1)) + 1 : static_cast<std::uint64_t>(maximum);
    std::uint64_t magnitude = 0;
    for (; i < s.size() && isDigit(unitAt(s, i)); ++i) {
        // With limit 127 and magnitude 12, digit 7 passes, as (127 - 7) / 10 is 12, and gives 127.
        // Digit 8 gives 11, so the magnitude becomes 128 and stays there.
        const unsigned digit = unitAt(s, i) - u'0';
        // Past the limit the value only needs to stay past it, never to wrap.
        magnitude = magnitude > (limit - digit) / 10 ? limit + 1 : magnitude * 10 + digit;
    }
    if (magnitude > limit)
        return negative ? minimum : maximum;
    // Negated as unsigned, so a magnitude of 2^63 becomes the smallest value without signed
    // overflow.
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

template <class Text>
double realOf(Text s)
{
    qsizetype i = skipSpaces(s);
    std::string number;
    if (i < s.size() && (unitAt(s, i) == u'+' || unitAt(s, i) == u'-'))
        number += static_cast<char>(unitAt(s, i++));
    qsizetype mantissaDigits = 0;
    for (; i < s.size() && isDigit(unitAt(s, i)); ++i, ++mantissaDigits)
        number += static_cast<char>(unitAt(s, i));
    if (i < s.size() && unitAt(s, i) == u'.') {
        number += '.';
        for (++i; i < s.size() && isDigit(unitAt(s, i)); ++i, ++mantissaDigits)
            number += static_cast<char>(unitAt(s, i));
    }
    // Digits on either side of the point count: ".5" and "5." are numbers, "-." is 0.
    if (mantissaDigits == 0)
        return 0.0;
    if (i < s.size() && (unitAt(s, i) == u'e' || unitAt(s, i) == u'E')) {
        // Looks ahead with its own index, so "2e+" stays 2 while "2e+3x" gives 2000.
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (unitAt(s, j) == u'+' || unitAt(s, j) == u'-'))
            exponent += static_cast<char>(unitAt(s, j++));
        if (j < s.size() && isDigit(unitAt(s, j))) {
            for (; j < s.size() && isDigit(unitAt(s, j)); ++j)
                exponent += static_cast<char>(unitAt(s, j));
            number += exponent;
        }
    }
    // strtod in the C locale (the process's locale may want a decimal comma) gives the
    // nearest double, infinity when too large and zero or a subnormal when too small.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(number.c_str(), nullptr, cLocale);
}

} // namespace

std::int64_t leadingInteger(QStringView text, std::int64_t minimum, std::int64_t maximum)
{
    return integerOf(text, minimum, maximum);
}

std::int64_t leadingInteger(QByteArrayView text, std::int64_t minimum, std::int64_t maximum)
{
    return integerOf(text, minimum, maximum);
}

double leadingReal(QStringView text)
{
    return realOf(text);
}

double leadingReal(QByteArrayView text)
{
    return realOf(text);
}

} // namespace velmor
