#pragma once

// One mimeapps.list file, the desktop's choice of default applications per MIME type
// ("x-scheme-handler/tel" for links of a scheme), as the MIME Applications Associations
// specification keeps it: an ini-style file whose [Default Applications] group maps a
// type to desktop file ids, most wanted first.
//
// Editing keeps the file as it was written but for the one entry changed: other groups,
// other entries, comments, blank lines and the order of all of them stay.
//
// A plain value; any thread.

#include "system/export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmor {

class VELMOR_SYSTEM_EXPORT MimeAppsList {
public:
    // An empty file.
    MimeAppsList() = default;

    // The file's contents; std::nullopt when they are not such a file: not UTF-8, a NUL
    // byte, an entry before the first group, or a line that is neither a group, an entry,
    // a comment nor blank.
    static std::optional<MimeAppsList> parse(const QByteArray& contents);
    // The same, skipping what is malformed: for files that are read only.
    static MimeAppsList parseLeniently(const QByteArray& contents);

    // The desktop file ids of [Default Applications] for `mimeType`, in order.
    QStringList defaultApplications(const QString& mimeType) const;
    // Puts `desktopFileID` first for `mimeType` in [Default Applications], keeping the other
    // ids of the entry after it; the group is added at the end when the file has none.
    void setDefaultApplication(const QString& mimeType, const QString& desktopFileID);

    QByteArray contents() const;

private:
    static std::optional<MimeAppsList> parse(const QByteArray& contents, bool lenient);

    QStringList m_lines; // the file's lines, without line ends
    bool m_endsWithNewline = true;
};

// Whether `text` can stand as a key or an id of such a file without changing what the
// file says: not empty, no line break or other control character, no "=", ";", "[" or "]".
VELMOR_SYSTEM_EXPORT bool isPlainMimeAppsItem(const QString& text);

} // namespace velmor
