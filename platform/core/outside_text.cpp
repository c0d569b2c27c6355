/*
 * Rewrites strings and whole value trees for display in a log. The value function recurses through
 * arrays and dictionaries, building a new tree and passing each string and key it keeps to the
 * text function, which escapes UTF-16 units in one pass and notes how much it cut.
 */
#include "core/outside_text.h"

namespace velmor {

namespace {

bool isBidiControl(char16_t u)
{
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C;
}

void appendHex(QString& out, const char* prefix, unsigned value, int digits)
{
    out += QLatin1StringView(prefix);
    // Pads with zeros to a fixed width: 0x7 with two digits gives "07".
    out += QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

} // namespace

QString loggableOutsideText(QStringView text, qsizetype limit)
{
    // The limit counts input units, and a negative one acts as zero; the result can be longer,
    // since one unit may become six characters.
    qsizetype end = std::min(text.size(), std::max<qsizetype>(limit, 0));
    // With limit 4, "abc" plus a surrogate pair stops at 3 and reports 2 more.
    if (end > 0 && end < text.size() && QChar::isHighSurrogate(text[end - 1].unicode()))
        --end;
    QString out;
    out.reserve(end + 16);
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t u = text[i].unicode();
        // Each `continue` here moves the loop to the next unit, so a tab never also reaches the
        // hexadecimal branch.
        switch (u) {
        case u'\n': out += QLatin1StringView("\\n"); continue;
        case u'\r': out += QLatin1StringView("\\r"); continue;
        case u'\t': out += QLatin1StringView("\\t"); continue;
        case 0x1B: out += QLatin1StringView("\\e"); continue;
        default: break;
        }
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            appendHex(out, "\\x", u, 2);
        else if (u == 0x2028 || u == 0x2029 || isBidiControl(u))
            appendHex(out, "\\u", u, 4);
        else
            out += QChar(u);
    }
    if (end < text.size())
        out += QStringLiteral("...[%1 more]").arg(text.size() - end);
    return out;
}

Value loggableOutsideValue(const Value& value)
{
    switch (value.type()) {
    case Value::Type::String: return Value(loggableOutsideText(value.string()));
    case Value::Type::Array: {
        const Array& source = value.array();
        Array array;
        // The cap applies to each container separately: 70 elements become 64 and a final "...[6
        // more]".
        for (qsizetype i = 0; i < std::min(source.size(), kLoggedOutsideEntryLimit); ++i)
            array.append(loggableOutsideValue(source[i]));
        if (source.size() > kLoggedOutsideEntryLimit)
            array.append(Value(QStringLiteral("...[%1 more]").arg(source.size() - kLoggedOutsideEntryLimit)));
        return Value(std::move(array));
    }
    case Value::Type::Dictionary: {
        const Dictionary& source = value.dictionary();
        Dictionary dictionary;
        for (auto it = source.cbegin(); it != source.cend() && dictionary.size() < kLoggedOutsideEntryLimit; ++it)
            dictionary.insert(loggableOutsideText(it.key()), loggableOutsideValue(it.value()));
        if (source.size() > kLoggedOutsideEntryLimit)
            dictionary.insert(QStringLiteral("..."), Value(QStringLiteral("[%1 more]").arg(source.size() - kLoggedOutsideEntryLimit)));
        return Value(std::move(dictionary));
    }
    default: return value;
    }
}

} // namespace velmor
