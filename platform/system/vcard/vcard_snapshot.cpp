#include "system/vcard/vcard_snapshot.h"

#include "system/vcard/vcard_folder_scan.h"
#include "system/vcard/vcard_reader.h"

#include "core/log_sink.h"

#include <QFileInfo>

namespace velmor {

const VCardPerson* VCardSnapshot::personWithUid(const QString& uid) const
{
    const auto it = m_personByUid.constFind(normalizedUid(uid));
    return it == m_personByUid.cend() ? nullptr : &m_persons[*it];
}

VCardSnapshot VCardSnapshot::load(const QStringList& folders, const VCardLimits& limits)
{
    VCardSnapshot snapshot;
    QList<VCardGroupCard> groupCards;
    const VCardReadLimits readLimits{limits.maxLineBytes};
    const VCardMappingLimits mappingLimits{limits.maxPhotoBytes};

    for (const QString& folder : folders) {
        VCardFolderListing listing = listVCardFolder(folder, limits.maxFolderDepth, limits.maxFiles);
        if (!listing.readable) {
            if (!listing.reason.isEmpty())
                logToSink(QStringLiteral("contacts: folder '%1' cannot be read (%2)").arg(folder, listing.reason));
            // A missing folder is watched through its parent, so its creation is seen.
            const QString parent = QFileInfo(folder).absolutePath();
            if (QFileInfo(parent).isDir())
                snapshot.watchedFolders.append(parent);
            continue;
        }
        snapshot.m_opened = true;
        snapshot.watchedFolders.append(listing.folders);
        for (const QString& path : std::as_const(listing.files)) {
            const VCardFileRead file = readVCardFile(path, limits.maxFileBytes);
            if (!file.ok) {
                logToSink(QStringLiteral("contacts: '%1' skipped: %2").arg(path, file.reason));
                continue;
            }
            snapshot.readFiles.append(path);
            const VCardReadResult read = readVCards(file.contents, readLimits);
            if (read.skippedCards > 0)
                logToSink(QStringLiteral("contacts: '%1': %2 malformed card(s) skipped").arg(path).arg(read.skippedCards));
            if (read.cutLines > 0)
                logToSink(QStringLiteral("contacts: '%1': %2 over-long line(s) cut").arg(path).arg(read.cutLines));
            for (qsizetype i = 0; i < read.cards.size(); ++i) {
                QStringList problems;
                VCardRecord record =
                    recordFromCard(read.cards[i], path + QStringLiteral("#") + QString::number(i), mappingLimits, &problems);
                for (const QString& problem : std::as_const(problems))
                    logToSink(QStringLiteral("contacts: '%1', card %2: %3").arg(path).arg(i + 1).arg(problem));
                if (record.kind == VCardRecord::Kind::Group) {
                    groupCards.append(std::move(record.group));
                    continue;
                }
                snapshot.m_persons.append(std::move(record.person));
            }
        }
    }
    // QHash::insert replaces: inserted from the last, the first card of a UID wins.
    snapshot.m_personByUid.reserve(snapshot.m_persons.size());
    for (qsizetype i = snapshot.m_persons.size() - 1; i >= 0; --i)
        snapshot.m_personByUid.insert(normalizedUid(snapshot.m_persons[i].uid), i);

    for (const VCardGroupCard& card : std::as_const(groupCards)) {
        VCardGroup group;
        group.name = card.name;
        for (const QString& member : card.memberUids) {
            const auto it = snapshot.m_personByUid.constFind(member);
            if (it != snapshot.m_personByUid.cend())
                group.members.append(*it);
        }
        snapshot.m_groups.append(std::move(group));
    }
    QHash<QString, qsizetype> categoryGroups;
    for (qsizetype i = 0; i < snapshot.m_persons.size(); ++i) {
        for (const QString& category : snapshot.m_persons[i].categories) {
            auto it = categoryGroups.find(category);
            if (it == categoryGroups.end()) {
                it = categoryGroups.insert(category, snapshot.m_groups.size());
                snapshot.m_groups.append(VCardGroup{category, {}});
            }
            snapshot.m_groups[*it].members.append(i);
        }
    }
    return snapshot;
}

} // namespace velmor
