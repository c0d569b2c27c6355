#pragma once

// The records of the program's log split into their messages.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace velmor::test {

// The text after the "date time name[pid:tid] " prefix, for each record.
inline QStringList logMessages(const QString& captured)
{
    static const QRegularExpression prefix(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} [^\\[]+\\[\\d+:\\d+\\] "));
    QStringList messages;
    for (const QString& record : captured.split(u'\n', Qt::SkipEmptyParts))
        messages.append(QString(record).remove(prefix));
    return messages;
}

} // namespace velmor::test
