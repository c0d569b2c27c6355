#pragma once

// One consistent reading of the contacts folders: every person and group, in a fixed
// order (the folders in the order given, files by name, cards in file order). A snapshot
// never changes once built; the store swaps in a new one when a folder changes, so a
// search holding one never sees half a store.

#include "system/vcard/export.h"
#include "system/vcard/vcard_person.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace velmor {

struct VCardLimits {
    qint64 maxFileBytes = 10 * 1024 * 1024; // a bigger file is skipped
    qsizetype maxPhotoBytes = 2 * 1024 * 1024;
    qsizetype maxLineBytes = 4 * 1024 * 1024; // an unfolded line is cut there
    int maxFolderDepth = 3; // sub-folders below a contacts folder (one per address book)
    int maxFiles = 100000;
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

    // What a rebuild watches: every folder read, and the files (see VCardStore).
    QStringList watchedFolders;
    QStringList readFiles;

    // Reads the folders now, on the calling thread. Problems are logged, one line each.
    static VCardSnapshot load(const QStringList& folders, const VCardLimits& limits);

private:
    bool m_opened = false;
    QList<VCardPerson> m_persons;
    QList<VCardGroup> m_groups;
    QHash<QString, qsizetype> m_personByUid; // normalized UID -> index, the first card wins
};

} // namespace velmor
