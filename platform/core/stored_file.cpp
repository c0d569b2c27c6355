#include "core/stored_file.h"

#include "core/atomic_write.h"
#include "core/log_sink.h"
#include "core/regular_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace velmor {

namespace {

// True when `to` was free and `from` now bears its name; false with errno set.
bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: look first, at the cost of a narrow race.
    if (QFile::exists(QFile::decodeName(to)) || QFileInfo(QFile::decodeName(to)).isSymLink()) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

} // namespace

std::optional<QString> moveAside(const QString& path, const QString& why)
{
    const QString base = path + u'.' + why + u'-' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray from = QFile::encodeName(path);
    QString candidate = base;
    for (int n = 2; n < 1000; ++n) {
        if (renameWithoutReplacing(from, QFile::encodeName(candidate)))
            return candidate;
        if (errno != EEXIST)
            return std::nullopt;
        candidate = base + u'-' + QString::number(n);
    }
    return std::nullopt;
}

StoredFile::StoredFile(QString path, Validator isValid)
    : m_path(std::move(path)),
      m_isValid(std::move(isValid))
{}

void StoredFile::readAndCheck(const Validator& isValid)
{
    const RegularFileRead read = readRegularFile(m_path, SymbolicLinks::FollowPrivate);
    using Status = RegularFileRead::Status;
    switch (read.status) {
    case Status::Missing: m_checked = true; return;
    case Status::Folder:
    case Status::Unreadable:
        // Unreadable is not damaged: it stays, and is not written over unchecked.
        logToSink(QStringLiteral("could not read file '%1': %2").arg(m_path, read.reason));
        return;
    case Status::Opened:
        if (isValid(read.contents)) {
            m_checked = true;
            return;
        }
        break;
    case Status::NotRegular: break;
    case Status::RefusedLink:
        // The link may be the user's own, to a file kept where others could change it: it
        // stays, unread and unwritten, and the program goes on without what it holds.
        logToSink(QStringLiteral("file '%1' is a symbolic link that is not followed (%2); it is left as it is and not written over")
                      .arg(m_path, read.reason));
        m_refusedLink = true;
        return;
    }
    const QString what = read.status == Status::NotRegular ? read.reason : QStringLiteral("it does not hold valid data");
    // A damaged file that the user's own link leads to goes aside there: the link stays.
    if (const auto aside = moveAside(storedFileLocation(m_path))) {
        logToSink(QStringLiteral("file '%1' was not read (%2); kept it as '%3'").arg(m_path, what, *aside));
        m_checked = true;
    } else {
        logToSink(QStringLiteral("file '%1' was not read (%2) and could not be moved aside; it is left unchanged").arg(m_path, what));
    }
}

bool StoredFile::write(const QByteArray& contents, QString* error)
{
    if (!m_checked && !m_refusedLink)
        readAndCheck(m_isValid);
    if (m_refusedLink) {
        if (error)
            *error = QStringLiteral("the symbolic link there is not followed and is kept");
        return false;
    }
    if (!m_checked) {
        if (error)
            *error = QStringLiteral("the file there could not be checked and is kept");
        return false;
    }
    // Links are followed here only when the file must be kept aside: the write follows them itself.
    if (const QString location = m_keepAside ? storedFileLocation(m_path) : QString();
        !location.isEmpty() && (QFileInfo::exists(location) || QFileInfo(location).isSymLink())) {
        const auto aside = moveAside(location, m_damaged ? QStringLiteral("corrupt") : QStringLiteral("before-trim"));
        if (!aside) {
            if (error)
                *error = QStringLiteral("the file there was read only in part and could not be kept aside");
            return false;
        }
        logToSink(QStringLiteral("file '%1' was read only in part; kept it as '%2' before writing over it").arg(m_path, *aside));
    }
    m_keepAside = false;
    m_damaged = false;
    return writeFileAtomically(m_path, contents, QFileDevice::ReadOwner | QFileDevice::WriteOwner, error);
}

} // namespace velmor
