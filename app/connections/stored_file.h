#pragma once

// A file the application keeps for its user (call-tracker points, call history): read
// whole, written whole and atomically, private to the user. A file that is there but does
// not read back is moved aside (and logged) before anything can write over it, so a
// damaged file is never replaced by an empty state.

#include "connections/export.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace velmor {

class VELMOR_CONNECTIONS_EXPORT StoredFile {
public:
    // Whether the bytes hold what the file is meant to hold.
    using Validator = std::function<bool(const QByteArray& contents)>;

    StoredFile(QString path, Validator isValid);

    const QString& path() const { return m_path; }

    // The contents when the file exists and is valid. A file that cannot be read or is
    // not valid gives std::nullopt; one that is not valid is first renamed
    // "<name>.corrupt-<date>-<time>".
    std::optional<QByteArray> read();

    // Replaces the file by `contents` in one step, mode 0600. The folder must exist. A
    // file that this object has not read yet is checked first and moved aside when it is
    // not valid. False, with the reason in `error`, when the file was not written.
    bool write(const QByteArray& contents, QString* error = nullptr);

private:
    // Reads, validates and moves aside; remembers that the file on disk is fit to replace.
    std::optional<QByteArray> readAndCheck();

    QString m_path;
    Validator m_isValid;
    bool m_checked = false; // the file on disk has been read (and moved aside if damaged)
};

} // namespace velmor
