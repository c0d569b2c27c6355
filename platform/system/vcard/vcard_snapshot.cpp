#include "system/vcard/vcard_snapshot.h"

#include "system/vcard/vcard_folder_scan.h"
#include "system/vcard/vcard_reader.h"

#include "core/log_sink.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace velmor {

const VCardPerson* VCardSnapshot::personWithUid(const QString& uid) const
{
    const auto it = m_personByUid.constFind(normalizedUid(uid));
    return it == m_personByUid.cend() ? nullptr : &m_persons[*it];
}

namespace {

// What one file gave: its records, or why it was skipped, and the log lines it is worth.
struct FileResult {
    bool read = false;
    QList<VCardRecord> records;
    QStringList logLines;
};

FileResult readFile(const QString& path, const VCardLimits& limits)
{
    FileResult result;
    const VCardFileRead file = readVCardFile(path, limits.maxFileBytes);
    if (!file.ok) {
        result.logLines.append(QStringLiteral("contacts: '%1' skipped: %2").arg(path, file.reason));
        return result;
    }
    result.read = true;
    const VCardReadResult read = readVCards(file.contents, VCardReadLimits{limits.maxLineBytes});
    if (read.skippedCards > 0)
        result.logLines.append(QStringLiteral("contacts: '%1': %2 malformed card(s) skipped").arg(path).arg(read.skippedCards));
    if (read.cutLines > 0)
        result.logLines.append(QStringLiteral("contacts: '%1': %2 over-long line(s) cut").arg(path).arg(read.cutLines));
    for (qsizetype i = 0; i < read.cards.size(); ++i) {
        QStringList problems;
        result.records.append(recordFromCard(read.cards[i], path + QStringLiteral("#") + QString::number(i),
                                             VCardMappingLimits{limits.maxPhotoBytes}, &problems));
        for (const QString& problem : std::as_const(problems))
            result.logLines.append(QStringLiteral("contacts: '%1', card %2: %3").arg(path).arg(i + 1).arg(problem));
    }
    return result;
}

// Reads the files on a few threads (reading and decoding dominate a large folder); the
// results come back in the files' order.
QList<FileResult> readCardFiles(const QStringList& paths, const VCardLimits& limits)
{
    QList<FileResult> results(paths.size());
    std::atomic<qsizetype> next = 0;
    auto work = [&] {
        for (qsizetype i = next++; i < paths.size(); i = next++)
            results[i] = readFile(paths[i], limits);
    };
    const auto cores = static_cast<qsizetype>(std::max(1u, std::thread::hardware_concurrency()));
    const qsizetype helpers = std::min({cores - 1, qsizetype(3), paths.size() / 64});
    std::vector<std::thread> threads;
    for (qsizetype i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

} // namespace

VCardSnapshot VCardSnapshot::load(const QStringList& folders, const VCardLimits& limits)
{
    VCardSnapshot snapshot;
    QList<VCardGroupCard> groupCards;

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
        QList<FileResult> results = readCardFiles(listing.files, limits);
        for (qsizetype f = 0; f < results.size(); ++f) {
            for (const QString& line : std::as_const(results[f].logLines))
                logToSink(line);
            if (results[f].read)
                snapshot.readFiles.append(listing.files[f]);
            for (VCardRecord& record : results[f].records) {
                if (record.kind == VCardRecord::Kind::Group)
                    groupCards.append(std::move(record.group));
                else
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
