/*
 * Turns foreign schemes away as Ignore, then splits, decodes and strips the rest; a step that
 * fails returns Malformed with the scheme and no number.
 */
#include "shell/dial_url.h"

#include "foundation/string_extensions.h"

#include <QStringList>

#include <algorithm>

DialURLRequest parseDialURL(const QString& url, const QString& ownScheme)
{
    const QStringList prefixes = {QStringLiteral("call:"), QStringLiteral("callto:"), QStringLiteral("tel:"), ownScheme + u':'};
    // An empty own scheme leaves a bare ":" as prefix; the size test skips it, so ":5" is not
    // accepted.
    const bool accepted = std::any_of(prefixes.begin(), prefixes.end(),
                                      [&url](const QString& prefix) { return prefix.size() > 1 && url.startsWith(prefix); });
    if (!accepted)
        return {};
    const QStringList parts = url.split(u':');
    // Splitting comes before decoding, so "tel:1:2" fails here but "tel:1%3A2" passes.
    if (parts.size() != 2)
        return {DialURLRequest::Kind::Malformed, {}, parts.first()};
    const std::optional<QString> decoded = QKFoundation::urlDecodedString(parts.at(1));
    if (!decoded)
        return {DialURLRequest::Kind::Malformed, {}, parts.first()};
    QString number = decoded->startsWith(QStringLiteral("//")) ? decoded->mid(2) : *decoded;
    number.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    // Measured after decoding: "%31" counts as one character.
    if (number.size() > kMaximumDialURLNumberLength)
        return {DialURLRequest::Kind::Malformed, {}, parts.first()};
    return {DialURLRequest::Kind::Dial, number, parts.first()};
}
