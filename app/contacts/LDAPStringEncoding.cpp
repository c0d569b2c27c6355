/*
 * Converts directory text between QString and the server's bytes, choosing Latin-1 or UTF-8 by the
 * stored number.
 */
#include "contacts/LDAPStringEncoding.h"

LDAPStringEncoding::LDAPStringEncoding(unsigned number)
    : m_number(number == 0 ? kUTF8 : number)
{
    // An unsupported number such as 30 stays readable through number(), while encode() and
    // decode() treat it as UTF-8.
    m_available = m_number == kUTF8 || m_number == kISOLatin1;
}

QString LDAPStringEncoding::localizedName() const
{
    if (m_number == kISOLatin1)
        return QStringLiteral("Western (ISO Latin 1)");
    return QStringLiteral("Unicode (UTF-8)");
}

std::optional<QByteArray> LDAPStringEncoding::encode(const QString& text) const
{
    if (m_number == kISOLatin1) {
        // toLatin1() does not report characters it cannot represent, so they are caught first.
        for (const QChar c : text) {
            if (c.unicode() > 0xff)
                return std::nullopt;
        }
        return text.toLatin1();
    }
    return text.toUtf8();
}

QString LDAPStringEncoding::decode(const char* bytes, qsizetype length) const
{
    if (m_number == kISOLatin1)
        return QString::fromLatin1(bytes, length);
    return QString::fromUtf8(bytes, length);
}
