#pragma once

// A file the application keeps for its user (call-tracker points, call history, the
// settings): read whole, written whole and atomically, private to the user. A file that is
// there but does not read back is moved aside (and logged) before anything can write over
// it, so a damaged file is never replaced by an empty state.
//
// Only a regular file is read. A symbolic link is followed where nobody but root or the
// user can have decided where it leads (core/private_links.h): the file it leads to is
// read, written atomically beside itself and, when damaged, moved aside there, while the
// link stays. Any other link is left as it is, logged once, neither read nor written: it
// may be the user's own, to a file they keep elsewhere. Whatever else stands at the path
// (a named pipe, a device) is moved aside like a damaged file, so it can neither block the
// program nor take its writes elsewhere.

#include "core/export.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>

namespace velmor {

// Renames the file (or link, pipe, ...) at `path` to "<path>.<why>-<date>-<time>" (by
// default "<path>.corrupt-...": it was damaged), with "-2", "-3", ... added when that name
// is taken; an existing file is never replaced. The new path, or std::nullopt when it could
// not be renamed.
VELMOR_CORE_EXPORT std::optional<QString> moveAside(const QString& path, const QString& why = QStringLiteral("corrupt"));

class VELMOR_CORE_EXPORT StoredFile {
public:
    // Whether the bytes hold what the file is meant to hold.
    using Validator = std::function<bool(const QByteArray& contents)>;

    StoredFile(QString path, Validator isValid);

    // The file's contents decoded by `decode` (contents -> std::optional of what they
    // hold), which stands in for the validity check on this read, so the contents are
    // decoded once. A file that cannot be read or does not decode gives std::nullopt; one
    // that does not decode, or is not a regular file, is first moved aside. `decode` must
    // accept exactly the contents that `isValid` accepts.
    template <class Decode>
    std::invoke_result_t<Decode&, const QByteArray&> read(Decode decode)
    {
        std::invoke_result_t<Decode&, const QByteArray&> decoded;
        readAndCheck([&](const QByteArray& contents) {
            decoded = decode(contents);
            return decoded.has_value();
        });
        return decoded;
    }

    // Replaces the file by `contents` in one step (core/atomic_write.h), mode 0600. The
    // folder must exist. A file that this object has not read yet is checked first and
    // moved aside when it is not valid. False, with the reason in `error`, when the file
    // was not written, as always once a link that is not followed was found at the path.
    bool write(const QByteArray& contents, QString* error = nullptr);

    // Why a file read in part is kept aside: records could not be read ("<path>.corrupt-..."),
    // or it was intact but longer than what is kept of it ("<path>.before-trim-...").
    enum class PartRead { Damaged, Trimmed };

    // The last read decoded the file only in part: the next write first moves the file
    // aside, so a shorter state never replaces it without the original kept. Should it not
    // move, the write is refused. A file both damaged and trimmed goes aside as damaged.
    void keepAsideBeforeNextWrite(PartRead why = PartRead::Damaged)
    {
        m_keepAside = true;
        m_damaged = m_damaged || why == PartRead::Damaged;
    }

private:
    // Reads, checks with `isValid` and moves aside; remembers that the file on disk is fit
    // to replace.
    void readAndCheck(const Validator& isValid);

    QString m_path;
    Validator m_isValid;
    bool m_checked = false;     // the file on disk has been read (and moved aside if damaged)
    bool m_keepAside = false;   // the file on disk goes aside before the next write
    bool m_damaged = false;     // ... as damaged, not only trimmed
    bool m_refusedLink = false; // a link not followed is at the path: never read or written
};

} // namespace velmor
