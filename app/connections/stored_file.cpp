/*
 * Writes a file in one step, but only after what is already at the path has been checked once. The
 * check sets m_checked when nothing is there, the contents are valid, or a damaged file was
 * renamed; until then write refuses.
 */
#include "connections/stored_file.h"

#include "foundation/QKLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velmor {

namespace {

QString asidePath(const QString& path)
{
    const QString base = path + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The first free name is taken: the base, then base-2, base-3 and so on. exists() follows
    // links and is false for a dangling one, so links are tested separately.
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + u'-' + QString::number(n);
    return candidate;
}

} // namespace

StoredFile::StoredFile(QString path, Validator isValid) : m_path(std::move(path)), m_isValid(std::move(isValid)) {}

void StoredFile::readAndCheck(const Validator& isValid)
{
    QFile file(m_path);
    if (!file.exists()) {
        m_checked = true;
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // Unreadable is not damaged: it stays, and is not written over unchecked.
        QKLog::logWithFormat(QStringLiteral("could not read file '%@': %@"), m_path, file.errorString());
        return;
    }
    const QByteArray contents = file.readAll();
    const bool readWhole = file.error() == QFileDevice::NoError;
    file.close();
    // A read that ended in an error counts as not valid, because a validator might accept the part
    // that did arrive.
    if (readWhole && isValid(contents)) {
        m_checked = true;
        return;
    }
    const QString aside = asidePath(m_path);
    if (QFile::rename(m_path, aside)) {
        QKLog::logWithFormat(QStringLiteral("file '%@' does not hold valid data; kept it as '%@'"), m_path, aside);
        m_checked = true;
    } else {
        QKLog::logWithFormat(QStringLiteral("file '%@' does not hold valid data and could not be moved aside; it is left unchanged"), m_path);
    }
}

bool StoredFile::write(const QByteArray& contents, QString* error)
{
    // A refused write leaves m_checked false, so the next call repeats the check. Once it is true,
    // later writes skip it.
    if (!m_checked) {
        readAndCheck(m_isValid);
        if (!m_checked) {
            if (error)
                *error = QStringLiteral("the file there could not be checked and is kept");
            return false;
        }
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // QSaveFile writes to a temporary file that replaces the target at commit. Permissions are set
    // before that, so the new contents never appear under the final name with a wider mode.
    if (file.write(contents) != contents.size() || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace velmor
