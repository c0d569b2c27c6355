/*
 * Splits a mimeapps.list style file into raw lines and answers each question by scanning those
 * lines again, so no parsed copy has to be kept in step with the text. The readers go through
 * applications(), which lets entryLine() pick the line and rawIdsOf() cut it into ids.
 * setDefaultApplication() uses the same entryLine(), so it edits the line that a later read
 * returns. contents() joins the lines again.
 */
#include "system/mimeapps_list.h"

namespace velmor {

namespace {

const QByteArray kDefaultGroup = QByteArrayLiteral("[Default Applications]");
const QByteArray kAddedGroup = QByteArrayLiteral("[Added Associations]");
const QByteArray kRemovedGroup = QByteArrayLiteral("[Removed Associations]");

bool isGroup(const QByteArray& trimmed)
{
    // A bare "[]" has size 2 and is no group; it is then stray text without a key and leaves the
    // current group open.
    return trimmed.startsWith('[') && trimmed.endsWith(']') && trimmed.size() > 2;
}

bool isBlankOrComment(const QByteArray& trimmed)
{
    return trimmed.isEmpty() || trimmed.startsWith('#');
}

// The key of an entry line, trimmed; empty for any other line.
QByteArray keyOf(const QByteArray& trimmed)
{
    if (isGroup(trimmed) || isBlankOrComment(trimmed))
        return {};
    // Both -1 (no "=") and 0 (nothing before it) give an empty key. "text/plain = a;b" gives
    // "text/plain".
    const qsizetype equals = trimmed.indexOf('=');
    return equals <= 0 ? QByteArray() : trimmed.left(equals).trimmed();
}

// The ids of an entry line as written, without blanks around them.
QList<QByteArray> rawIdsOf(const QByteArray& trimmed)
{
    QList<QByteArray> ids;
    // Empty pieces are skipped, so "a/b=x;;y;" gives x and y, and the closing ";" adds no third
    // id.
    for (const QByteArray& id : trimmed.mid(trimmed.indexOf('=') + 1).split(';'))
        if (!id.trimmed().isEmpty())
            ids.append(id.trimmed());
    return ids;
}

QByteArray lineEndOf(const QByteArray& line)
{
    // The longer ending is tested first, because a line ending in "\r\n" also ends in '\n'.
    if (line.endsWith("\r\n"))
        return QByteArrayLiteral("\r\n");
    return line.endsWith('\n') ? QByteArrayLiteral("\n") : QByteArray();
}

} // namespace

bool isPlainMimeAppsItem(const QString& text)
{
    if (text.isEmpty() || text.trimmed() != text)
        return false;
    // "=" would end a key early and ";" would split an id: "a;b" reads back as two ids.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == u'=' || c == u';' || c == u'[' || c == u']')
            return false;
    return true;
}

MimeAppsList::MimeAppsList(const QByteArray& contents)
{
    qsizetype start = 0;
    while (start < contents.size()) {
        // Each line keeps its '\n', so joining the lines gives the input back byte for byte:
        // "a\nb" is held as "a\n" and "b". Empty input gives no lines.
        const qsizetype end = contents.indexOf('\n', start);
        const qsizetype next = end < 0 ? contents.size() : end + 1;
        m_lines.append(contents.mid(start, next - start));
        start = next;
    }
}

qsizetype MimeAppsList::entryLine(const QByteArray& group, const QByteArray& key) const
{
    qsizetype found = -1;
    bool inGroup = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QByteArray trimmed = m_lines[i].trimmed();
        // A header of another name closes the group and a repeated header opens it again. The scan
        // runs to the end instead of stopping at a match, which makes the last entry win.
        if (isGroup(trimmed))
            inGroup = trimmed == group;
        else if (inGroup && keyOf(trimmed) == key)
            found = i;
    }
    return found;
}

QStringList MimeAppsList::applications(const QByteArray& group, const QString& mimeType) const
{
    const qsizetype line = entryLine(group, mimeType.toUtf8());
    if (line < 0)
        return {};
    QStringList ids;
    for (const QByteArray& id : rawIdsOf(m_lines[line].trimmed()))
        ids.append(QString::fromUtf8(id));
    return ids;
}

QStringList MimeAppsList::defaultApplications(const QString& mimeType) const
{
    return applications(kDefaultGroup, mimeType);
}

QStringList MimeAppsList::addedAssociations(const QString& mimeType) const
{
    return applications(kAddedGroup, mimeType);
}

QStringList MimeAppsList::removedAssociations(const QString& mimeType) const
{
    return applications(kRemovedGroup, mimeType);
}

QStringList MimeAppsList::cachedApplications(const QString& mimeType) const
{
    return applications(QByteArrayLiteral("[MIME Cache]"), mimeType);
}

void MimeAppsList::setDefaultApplication(const QString& mimeType, const QString& desktopFileID)
{
    const QByteArray key = mimeType.toUtf8();
    const QByteArray id = desktopFileID.toUtf8();
    // The entry the readers take is changed where it stands.
    if (const qsizetype line = entryLine(kDefaultGroup, key); line >= 0) {
        // The new id goes first and its old place is skipped: setting y on "a/b=x;y;" gives
        // "a/b=y;x;". The line is rebuilt from its parts, so its old line end has to be added
        // again.
        QByteArray value = id + ';';
        for (const QByteArray& other : rawIdsOf(m_lines[line].trimmed()))
            if (other != id)
                value += other + ';';
        m_lines[line] = key + '=' + value + lineEndOf(m_lines[line]);
        return;
    }
    qsizetype firstGroup = -1; // the first [Default Applications]
    qsizetype lastEntry = -1;  // its last entry, or its header
    qsizetype groupCount = 0;  // groups of that name seen so far
    bool inGroup = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QByteArray trimmed = m_lines[i].trimmed();
        if (isGroup(trimmed)) {
            inGroup = trimmed == kDefaultGroup;
            // Only the first group of this name sets firstGroup. With groupCount at 2 or more,
            // entries of later groups no longer move lastEntry.
            if (inGroup && groupCount++ == 0)
                firstGroup = lastEntry = i;
        } else if (inGroup && groupCount == 1 && !keyOf(trimmed).isEmpty()) {
            lastEntry = i;
        }
    }
    if (firstGroup >= 0) {
        // The new line copies the ending of the line before it, so a "\r\n" file stays one. With a
        // header at 0, an entry at 1 and a blank line at 2, the entry is inserted at 2, ahead of
        // the blank line.
        QByteArray ending = lineEndOf(m_lines[lastEntry]);
        if (ending.isEmpty()) { // it ends the file without a line end
            ending = QByteArrayLiteral("\n");
            m_lines[lastEntry] += ending;
        }
        m_lines.insert(lastEntry + 1, key + '=' + id + ';' + ending);
        return;
    }
    // An unfinished last line is ended first; otherwise the "\n" added next would only end that
    // line and leave no blank line before the new group. An empty file skips both steps and starts
    // with the header.
    if (!m_lines.isEmpty() && lineEndOf(m_lines.last()).isEmpty())
        m_lines.last() += '\n';
    if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
        m_lines.append(QByteArrayLiteral("\n"));
    m_lines.append(kDefaultGroup + '\n');
    m_lines.append(key + '=' + id + ";\n");
}

QByteArray MimeAppsList::contents() const
{
    QByteArray bytes;
    for (const QByteArray& line : m_lines)
        bytes += line;
    return bytes;
}

} // namespace velmor
