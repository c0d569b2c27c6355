/*
 * Turns an error record into text; description() includes what localizedDescription() gives, so
 * both fall back in the same way.
 */
#include "core/error.h"

#include "core/format.h"

#include <QStringList>

namespace velmor {

Error::Error(QString domain, std::int64_t code, Dictionary userInfo)
    : m_domain(std::move(domain)),
      m_code(code),
      m_userInfo(std::move(userInfo))
{}

QString Error::localizedDescription() const
{
    const Value text = m_userInfo.value(LocalizedDescriptionKey);
    // A value that is not a string counts as missing: domain "app" with code 5 then reads "(app
    // error 5.)" in the generic text.
    if (text.isString())
        return text.string();
    return format(u"The operation couldn\u2019t be completed. (%@ error %lld.)", m_domain, m_code);
}

QString Error::description() const
{
    // One line, so that a logged error stays one record.
    QStringList entries;
    for (auto it = m_userInfo.cbegin(); it != m_userInfo.cend(); ++it)
        entries.append(it.key() + u'=' + it.value().description().replace(u'\n', u' '));
    const QString info = u'{' + entries.join(QStringLiteral(", ")) + u'}';
    return format(u"Error Domain=%@ Code=%lld \"%@\" UserInfo=%@", m_domain, m_code, localizedDescription(), info);
}

} // namespace velmor
