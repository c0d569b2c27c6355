#pragma once

// What a run of the program wrote: every file below some folders, compared before and after.

#include "file_contents.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QPair>
#include <QStringList>

#include <sys/stat.h>

namespace velmor::test {

// Every file below the folders with its inode and bytes: an atomic rewrite with the same
// bytes is a new inode, so it counts as a change too.
inline QMap<QString, QPair<quint64, QByteArray>> filesBelow(const QStringList& folders)
{
    QMap<QString, QPair<quint64, QByteArray>> files;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
                files.insert(path, {quint64(st.st_ino), readFile(path)});
        }
    }
    return files;
}

// The paths whose files differ between two readings.
inline QStringList changedFiles(const QMap<QString, QPair<quint64, QByteArray>>& before,
                                const QMap<QString, QPair<quint64, QByteArray>>& after)
{
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key()) != it.value())
            changed.append(it.key());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key()))
            changed.append(it.key());
    return changed;
}

} // namespace velmor::test
