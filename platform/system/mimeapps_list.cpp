#include "system/mimeapps_list.h"

#include <QStringDecoder>

namespace velmor {

namespace {

const QString kDefaultGroup = QStringLiteral("[Default Applications]");

bool isGroup(const QString& trimmed)
{
    return trimmed.startsWith(u'[') && trimmed.endsWith(u']') && trimmed.size() > 2;
}

bool isBlankOrComment(const QString& trimmed)
{
    return trimmed.isEmpty() || trimmed.startsWith(u'#');
}

// The key of an entry line, trimmed; empty for any other line.
QString keyOf(const QString& line)
{
    const qsizetype equals = line.indexOf(u'=');
    return equals <= 0 ? QString() : line.left(equals).trimmed();
}

QStringList idsOf(const QString& line)
{
    QStringList ids;
    for (const QString& id : line.mid(line.indexOf(u'=') + 1).split(u';'))
        if (!id.trimmed().isEmpty())
            ids.append(id.trimmed());
    return ids;
}

} // namespace

bool isPlainMimeAppsItem(const QString& text)
{
    if (text.isEmpty() || text.trimmed() != text)
        return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == u'=' || c == u';' || c == u'[' || c == u']')
            return false;
    return true;
}

std::optional<MimeAppsList> MimeAppsList::parse(const QByteArray& contents)
{
    return parse(contents, false);
}

MimeAppsList MimeAppsList::parseLeniently(const QByteArray& contents)
{
    return *parse(contents, true);
}

std::optional<MimeAppsList> MimeAppsList::parse(const QByteArray& contents, bool lenient)
{
    // Stateless: a sequence cut off at the end is an error, not left pending.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(contents);
    if (!lenient && (decoder.hasError() || contents.contains('\0')))
        return std::nullopt;
    MimeAppsList list;
    list.m_lines = text.split(u'\n');
    list.m_endsWithNewline = text.isEmpty() || text.endsWith(u'\n');
    if (list.m_endsWithNewline)
        list.m_lines.removeLast();
    bool inGroup = false;
    for (QString& line : list.m_lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (isBlankOrComment(trimmed))
            continue;
        if (isGroup(trimmed)) {
            inGroup = true;
            continue;
        }
        if (inGroup && !keyOf(line).isEmpty())
            continue;
        if (!lenient)
            return std::nullopt;
        line.prepend(u'#'); // kept, but no longer read as anything
    }
    return list;
}

QStringList MimeAppsList::defaultApplications(const QString& mimeType) const
{
    bool inDefaults = false;
    for (const QString& line : m_lines) {
        const QString trimmed = line.trimmed();
        if (isGroup(trimmed)) {
            if (inDefaults)
                break; // only the first such group is read
            inDefaults = trimmed == kDefaultGroup;
        } else if (inDefaults && !isBlankOrComment(trimmed) && keyOf(line) == mimeType)
            return idsOf(line);
    }
    return {};
}

void MimeAppsList::setDefaultApplication(const QString& mimeType, const QString& desktopFileID)
{
    qsizetype groupStart = -1;
    qsizetype lastEntryOfGroup = -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString trimmed = m_lines[i].trimmed();
        if (isGroup(trimmed)) {
            if (groupStart >= 0)
                break; // only the first such group is read
            if (trimmed == kDefaultGroup)
                groupStart = lastEntryOfGroup = i;
            continue;
        }
        if (groupStart < 0 || isBlankOrComment(trimmed))
            continue;
        lastEntryOfGroup = i;
        if (keyOf(m_lines[i]) == mimeType) {
            QStringList ids = idsOf(m_lines[i]);
            ids.removeAll(desktopFileID);
            ids.prepend(desktopFileID);
            m_lines[i] = mimeType + u'=' + ids.join(u';') + u';';
            return;
        }
    }
    const QString entry = mimeType + u'=' + desktopFileID + u';';
    if (groupStart >= 0) {
        m_lines.insert(lastEntryOfGroup + 1, entry);
        return;
    }
    if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
        m_lines.append(QString());
    m_lines.append(kDefaultGroup);
    m_lines.append(entry);
    m_endsWithNewline = true;
}

QByteArray MimeAppsList::contents() const
{
    QByteArray bytes = m_lines.join(u'\n').toUtf8();
    if (m_endsWithNewline && !m_lines.isEmpty())
        bytes.append('\n');
    return bytes;
}

} // namespace velmor
