#pragma once

// One mimeapps.list file, the desktop's choice of applications per MIME type
// ("x-scheme-handler/tel" for links of a scheme), as the MIME Applications Associations
// specification keeps it: an ini-style file whose [Default Applications] group maps a
// type to desktop file ids, most wanted first, and whose [Added Associations] and
// [Removed Associations] groups add and remove applications that open a type.
//
// The file is held as the bytes it was read from. Whatever is not a group or an entry
// (comments, blank lines, stray text, bytes that are not UTF-8, NULs) is kept as it is and
// means nothing. Editing changes the one entry it is asked to change and keeps every other
// byte of the file, so other programs' settings survive the program's edit.
//
// A plain value; any thread.

#include "system/export.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmor {

class VELMOR_SYSTEM_EXPORT MimeAppsList {
public:
    // An empty file.
    MimeAppsList() = default;
    // A file with these contents; no contents are refused.
    explicit MimeAppsList(const QByteArray& contents);

    // The desktop file ids of a group's entry for `mimeType`, in order. Of an entry given
    // twice, in one group or in two groups of the same name, the last counts, as GLib (and
    // so gio) reads the file.
    QStringList defaultApplications(const QString& mimeType) const;
    QStringList addedAssociations(const QString& mimeType) const;
    QStringList removedAssociations(const QString& mimeType) const;
    // The ids of the [MIME Cache] group, the one group of the mimeinfo.cache files that
    // update-desktop-database writes in the same form.
    QStringList cachedApplications(const QString& mimeType) const;

    // Puts `desktopFileID` first for `mimeType` in [Default Applications], keeping the other
    // ids of the entry after it as they were written: the entry the readers take is changed
    // where it stands; a missing one is added at the end of the first group of that name,
    // the group at the end of the file where missing.
    void setDefaultApplication(const QString& mimeType, const QString& desktopFileID);

    QByteArray contents() const;

private:
    QStringList applications(const QByteArray& group, const QString& mimeType) const;
    // The index of the line that holds the entry the readers take, or -1.
    qsizetype entryLine(const QByteArray& group, const QByteArray& key) const;

    QList<QByteArray> m_lines; // the file's lines, each with its line end (the last may have none)
};

// Whether `text` can stand as a key or an id of such a file without changing what the
// file says: not empty, no line break or other control character, no "=", ";", "[" or "]".
VELMOR_SYSTEM_EXPORT bool isPlainMimeAppsItem(const QString& text);

} // namespace velmor
