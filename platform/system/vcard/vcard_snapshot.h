#pragma once

// One consistent reading of the contacts folders: every person and group, in a fixed
// order (the folders in the order given, files by name, cards in file order). A snapshot
// never changes once built; the store swaps in a new one when a folder changes, so a
// search holding one never sees half a store.

#include "system/vcard/export.h"
#include "system/vcard/vcard_folder_scan.h"
#include "system/vcard/vcard_person.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

struct VCardLimits {
    qint64 maxFileBytes = 10 * 1024 * 1024; // a bigger file is skipped
    qsizetype maxPhotoBytes = 2 * 1024 * 1024;
    qsizetype maxLineBytes = 4 * 1024 * 1024; // an unfolded line is cut there
    int maxFolderDepth = 3;                   // sub-folders below a contacts folder (one per address book)
    int maxFiles = 100000;                    // per contacts folder; the files past it (by name) are left out
    // For the whole store: the persons past the first maxPersons are left out, and so are
    // the pictures past the first maxTotalPhotoBytes (their persons stay).
    qsizetype maxPersons = 250000;
    qint64 maxTotalPhotoBytes = 256 * 1024 * 1024;
    int maxWatchedFolders = 1000; // see VCardStore
    // A file changed less than this before the previous reading began is read again even
    // when its size and times look unchanged.
    qint64 recentChangeNs = 1000000000;
};

// What one file gave, kept so that the next reading takes it over while the file stays the
// same (same path, inode, size and times) instead of reading it again.
struct VCardFileRecords {
    QString path;
    VCardFileIdentity identity;
    QList<VCardRecord> records;
};

// How a reading went: files read, taken over unchanged from the previous snapshot, left
// out as a second name (link) of a file read already; persons and pictures left out over
// the store's limits.
struct VCardLoadCounts {
    int filesRead = 0;
    int filesTakenOver = 0;
    int secondNames = 0;
    qsizetype personsLeftOut = 0;
    qsizetype photosLeftOut = 0;
};

struct VCardGroup {
    std::optional<QString> name;
    QList<qsizetype> members; // indexes into persons(), in the group's order; persons only
};

class VELMOR_VCARD_EXPORT VCardSnapshot {
public:
    // False when no contacts folder could be read (missing, not a folder, no access).
    bool opened() const { return m_opened; }
    const QList<VCardPerson>& persons() const { return m_persons; }
    // The group cards first, in order, then one group per category, in the order the
    // categories first appear.
    const QList<VCardGroup>& groups() const { return m_groups; }
    // The person whose UID is `uid` ("urn:uuid:" ignored); null when there is none.
    const VCardPerson* personWithUid(const QString& uid) const;

    // What a rebuild watches: every folder read (the contacts folders, or the parents of
    // missing ones, first), and the files (see VCardStore).
    QStringList watchedFolders;
    QStringList readFiles;
    const VCardLoadCounts& counts() const { return m_counts; }

    // Tells this reading from every other one of the process.
    std::uint64_t serial() const { return m_serial; }
    // The reading this one took unchanged files over from (its serial; 0 when none), and
    // for each person its index there when it is the same person: from a file taken over,
    // with its picture kept or left out alike; -1 for every other person. What was made
    // of a person of that reading serves for the same person of this one.
    std::uint64_t previousSerial() const { return m_previousSerial; }
    const std::vector<qsizetype>& previousIndexes() const { return m_previousIndexes; }

    // Reads the folders now, on the calling thread. Problems are logged, one line each. The
    // files that have not changed since `previous` was read are taken from it.
    static VCardSnapshot load(const QStringList& folders, const VCardLimits& limits, const VCardSnapshot* previous = nullptr);

private:
    bool m_opened = false;
    VCardLoadCounts m_counts;
    qint64 m_startedNs = 0; // when the reading began, on the clock file times are taken from
    std::uint64_t m_serial = 0;
    std::uint64_t m_previousSerial = 0;
    QList<std::shared_ptr<const VCardFileRecords>> m_files; // in reading order
    QList<qsizetype> m_filePersons;                         // per file, the index of its first person
    std::vector<qsizetype> m_previousIndexes;
    QList<VCardPerson> m_persons;
    QList<VCardGroup> m_groups;
    QHash<QString, qsizetype> m_personByUid; // normalized UID -> index, the first card wins
};

} // namespace velmor
