/*
 * Turns the contacts folders into one snapshot in a fixed sequence of passes. load() lists the
 * folders and plans a slot per file, either taken over from the previous snapshot or to be read;
 * readCardFiles() reads the second kind on a few threads; a last pass walks the slots in order and
 * lays the persons out in one list. The UID index and the groups hold positions in that list, so
 * it has to be complete before they are built. Worker threads fill only their own results, while
 * logging and merging stay on the calling thread.
 */
#include "system/vcard/vcard_snapshot.h"

#include "system/vcard/vcard_folder_scan.h"
#include "system/vcard/vcard_reader.h"

#include "core/log_sink.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <time.h>

namespace velmor {

const VCardPerson* VCardSnapshot::personWithUid(const QString& uid) const
{
    // The key is normalized just as load() does when it fills the index; a raw UID with its prefix
    // would miss. The pointer leads into this snapshot's own list, so the caller has to keep the
    // snapshot alive while using it.
    const auto it = m_personByUid.constFind(normalizedUid(uid));
    return it == m_personByUid.cend() ? nullptr : &m_persons[*it];
}

namespace {

// What one file gave: its records, or why it was skipped, and the log lines it is worth.
struct FileResult {
    bool read = false;
    std::shared_ptr<const VCardFileRecords> file;
    // Gathered here because the file may be read on a worker thread; load() writes them out later,
    // in file order.
    QStringList logLines;
};

FileResult readFile(const QString& path, const VCardLimits& limits)
{
    FileResult result;
    const VCardFileRead file = readVCardFile(path, limits.maxFileBytes);
    // A file that fails leaves `read` false and `file` null. load() then keeps it out of m_files,
    // so the next reading finds nothing to take over and tries it again.
    if (!file.ok) {
        result.logLines.append(QStringLiteral("contacts: '%1' skipped: %2").arg(path, file.reason));
        return result;
    }
    result.read = true;
    auto records = std::make_shared<VCardFileRecords>();
    records->path = path;
    // The identity comes from the read itself, not from the folder listing, so the next reading
    // compares against the state these records were made from.
    records->identity = file.identity;
    const VCardReadResult read = readVCards(file.contents, VCardReadLimits{limits.maxLineBytes});
    if (read.skippedCards > 0)
        result.logLines.append(QStringLiteral("contacts: '%1': %2 malformed card(s) skipped").arg(path).arg(read.skippedCards));
    if (read.cutLines > 0)
        result.logLines.append(QStringLiteral("contacts: '%1': %2 over-long line(s) cut").arg(path).arg(read.cutLines));
    records->records.reserve(read.cards.size());
    for (qsizetype i = 0; i < read.cards.size(); ++i) {
        QStringList problems;
        // The string handed over counts cards from 0 and the log counts from 1: the first card of
        // "a.vcf" gets "a.vcf#0" and its problems are logged as card 1. Skipped cards are not in
        // the list and take no number.
        records->records.append(recordFromCard(read.cards[i], path + QStringLiteral("#") + QString::number(i),
                                               VCardMappingLimits{limits.maxPhotoBytes}, &problems));
        for (const QString& problem : std::as_const(problems))
            result.logLines.append(QStringLiteral("contacts: '%1', card %2: %3").arg(path).arg(i + 1).arg(problem));
    }
    result.file = std::move(records);
    return result;
}

// Reads the files on a few threads (reading and decoding dominate a large folder); the
// results come back in the files' order.
QList<FileResult> readCardFiles(const QStringList& paths, const VCardLimits& limits)
{
    // Given its full size before any thread starts: the workers assign to elements in place, and a
    // list that grew meanwhile would move them.
    QList<FileResult> results(paths.size());
    std::atomic<qsizetype> next = 0;
    auto work = [&] {
        // The atomic increment hands each index to one thread only, so no two threads write the
        // same element and no lock is needed. A thread ends when the index it draws is past the
        // last path.
        for (qsizetype i = next++; i < paths.size(); i = next++)
            results[i] = readFile(paths[i], limits);
    };
    const auto cores = static_cast<qsizetype>(std::max(1u, std::thread::hardware_concurrency()));
    // The calling thread works too, so helpers come on top of it. With 8 cores, 63 files give 0
    // helpers, 130 files give 2 and 1000 files give 3; a single core, or an unknown count taken as
    // 1, gives 0.
    const qsizetype helpers = std::min({cores - 1, qsizetype(3), paths.size() / 64});
    std::vector<std::thread> threads;
    for (qsizetype i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    // The workers hold references to this function's locals, so all have to end before it returns.
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

qint64 nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The seconds are widened to 64 bits before the multiplication: 5 s and 20 ns give 5000000020.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// An inode number is unique only within its device, so both together name a file, whatever path
// leads to it.
struct FileKey {
    quint64 device;
    quint64 inode;
    bool operator==(const FileKey&) const = default;
};

size_t qHash(const FileKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.device, key.inode);
}

} // namespace

VCardSnapshot VCardSnapshot::load(const QStringList& folders, const VCardLimits& limits, const VCardSnapshot* previous)
{
    // Counts from 1, which leaves 0 free to mean "no previous reading". It is atomic because
    // several stores may read at the same time.
    static std::atomic<std::uint64_t> readings = 0;
    VCardSnapshot snapshot;
    snapshot.m_serial = ++readings;
    snapshot.m_previousSerial = previous ? previous->m_serial : 0;
    // Taken before any folder is listed, so a file changed while this reading runs counts as
    // recent for the next one and is not taken over.
    snapshot.m_startedNs = nowNs();
    QStringList subFolders;

    // The files of the previous reading by what they are, to take over the unchanged ones.
    QHash<FileKey, qsizetype> earlier; // -> index into previous->m_files
    if (previous) {
        earlier.reserve(previous->m_files.size());
        for (qsizetype i = 0; i < previous->m_files.size(); ++i)
            earlier.insert(FileKey{previous->m_files[i]->identity.device, previous->m_files[i]->identity.inode}, i);
    }

    // Every file once, in order: a second name of a file (a link, a hard link) is left out.
    struct Slot {
        QString path;
        qsizetype takenOver = -1; // index into previous->m_files
        // Index into toRead, and so into the results, which keep its order. Exactly one of the two
        // indexes is set in a planned slot; the other stays -1.
        qsizetype readIndex = -1;
    };
    QList<Slot> planned;
    QStringList toRead;
    QSet<FileKey> seen;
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
        // The listing's first folder goes in at once and the rest wait in subFolders until all
        // folders are done. Folders A (with A1, A2) and B give A, B, A1, A2, so a cap on watches
        // drops sub-folders first.
        snapshot.watchedFolders.append(listing.folders.value(0));
        subFolders.append(listing.folders.mid(1));
        if (listing.filesLeftOut)
            logToSink(QStringLiteral("contacts: folder '%1' holds more than %2 vCard files: those after '%3' left out")
                          .arg(folder)
                          .arg(limits.maxFiles)
                          .arg(listing.files.value(listing.files.size() - 1)));
        for (qsizetype i = 0; i < listing.files.size(); ++i) {
            const QString& path = listing.files[i];
            const VCardFileIdentity& identity = listing.identities[i];
            // Without a known identity a file can be neither matched with an earlier reading nor
            // recognised as a second name, so it is read each time.
            if (identity.known()) {
                const FileKey key{identity.device, identity.inode};
                // The set spans all the folders, so a file linked from two of them counts where it
                // is met first.
                if (seen.contains(key)) {
                    ++snapshot.m_counts.secondNames;
                    continue;
                }
                seen.insert(key);
                // A file changed shortly before the previous reading began may have changed
                // again after it was read without its times showing it (file times come
                // from a coarse clock): such a file is read again.
                const auto it = earlier.constFind(key);
                // The path has to match too, since the records were made with it. With a margin of
                // 1 s and a previous reading begun at 10 s, a file changed at 8.9 s is taken over
                // and one changed at 9.5 s is read again.
                if (it != earlier.cend() && previous->m_files[*it]->path == path && previous->m_files[*it]->identity == identity &&
                    identity.changedNs < previous->m_startedNs - limits.recentChangeNs) {
                    planned.append(Slot{path, *it});
                    continue;
                }
            }
            planned.append(Slot{path, -1, toRead.size()});
            toRead.append(path);
        }
    }
    snapshot.watchedFolders.append(subFolders);
    // What the limits left out is logged when it changes, not at every reading.
    auto changed = [&](auto VCardLoadCounts::*count) {
        // With 3 left out before, 3 now is silent and 4 now is logged; a fall to 0 is silent as
        // well.
        return snapshot.m_counts.*count > 0 && (!previous || previous->m_counts.*count != snapshot.m_counts.*count);
    };
    if (changed(&VCardLoadCounts::secondNames))
        logToSink(QStringLiteral("contacts: %1 file(s) left out: another name of a file read already (a link)")
                      .arg(snapshot.m_counts.secondNames));

    QList<FileResult> results = readCardFiles(toRead, limits);
    // Sized once: growing a list of 100,000 persons step by step copies them over and over.
    qsizetype records = 0;
    // Group cards are counted as well, so the sum is an upper bound for the persons. It has to run
    // before the next loop, which moves the files out of the results.
    for (const Slot& slot : std::as_const(planned)) {
        const auto& file = slot.takenOver >= 0 ? previous->m_files[slot.takenOver] : results[slot.readIndex].file;
        records += file ? file->records.size() : 0;
    }
    snapshot.m_persons.reserve(std::min(records, limits.maxPersons));
    snapshot.m_previousIndexes.reserve(static_cast<std::size_t>(std::min(records, limits.maxPersons)));
    QList<VCardGroupCard> groupCards;
    qint64 photoBytes = 0;
    QString firstPersonLeftOut, firstPhotoLeftOut;
    for (const Slot& slot : std::as_const(planned)) {
        std::shared_ptr<const VCardFileRecords> file;
        // The persons of a file taken over are those of the same file in the previous
        // reading, in the same order, as far as the limits let both have them.
        qsizetype samePerson = -1, samePersonsEnd = -1;
        if (slot.takenOver >= 0) {
            file = previous->m_files[slot.takenOver];
            samePerson = previous->m_filePersons[slot.takenOver];
            samePersonsEnd =
                slot.takenOver + 1 < previous->m_files.size() ? previous->m_filePersons[slot.takenOver + 1] : previous->m_persons.size();
            ++snapshot.m_counts.filesTakenOver;
        } else {
            FileResult& result = results[slot.readIndex];
            for (const QString& line : std::as_const(result.logLines))
                logToSink(line);
            if (!result.read)
                continue;
            ++snapshot.m_counts.filesRead;
            file = std::move(result.file);
        }
        snapshot.readFiles.append(slot.path);
        snapshot.m_files.append(file);
        // Grows in step with m_files. A file without persons gets the same first index as the file
        // after it, which makes its range empty.
        snapshot.m_filePersons.append(snapshot.m_persons.size());
        for (const VCardRecord& record : file->records) {
            if (record.kind == VCardRecord::Kind::Group) {
                groupCards.append(record.group);
                continue;
            }
            // The loop goes on past the limit instead of stopping, so that the count is complete
            // and later group cards are still gathered.
            if (snapshot.m_persons.size() >= limits.maxPersons) {
                if (snapshot.m_counts.personsLeftOut++ == 0)
                    firstPersonLeftOut = slot.path;
                continue;
            }
            snapshot.m_persons.append(record.person);
            VCardPerson& person = snapshot.m_persons.last();
            if (!person.imageData.isEmpty()) {
                if (photoBytes + person.imageData.size() > limits.maxTotalPhotoBytes) {
                    // Only the snapshot's copy loses its picture. The file's record keeps it, so a
                    // later reading that takes the file over can show it once there is room. A
                    // smaller picture further on may still fit.
                    person.imageData = QByteArray();
                    if (snapshot.m_counts.photosLeftOut++ == 0)
                        firstPhotoLeftOut = slot.path;
                } else {
                    photoBytes += person.imageData.size();
                }
            }
            // Steps on for each person kept, even when the pictures differ, or the rest would be
            // paired wrongly. If the file's persons were 10 to 12 before, they get 10, 11 and 12;
            // persons the previous limit had cut off get -1.
            const qsizetype same = samePerson < samePersonsEnd ? samePerson++ : -1;
            snapshot.m_previousIndexes.push_back(
                same >= 0 && previous->m_persons[same].imageData.isEmpty() == person.imageData.isEmpty() ? same : -1);
        }
    }
    if (changed(&VCardLoadCounts::personsLeftOut))
        logToSink(QStringLiteral("contacts: more than %1 persons: %2 left out, from '%3' on")
                      .arg(limits.maxPersons)
                      .arg(snapshot.m_counts.personsLeftOut)
                      .arg(firstPersonLeftOut));
    if (changed(&VCardLoadCounts::photosLeftOut))
        logToSink(QStringLiteral("contacts: pictures over %1 bytes in all: %2 left out, from '%3' on")
                      .arg(limits.maxTotalPhotoBytes)
                      .arg(snapshot.m_counts.photosLeftOut)
                      .arg(firstPhotoLeftOut));

    // QHash::insert replaces: inserted from the last, the first card of a UID wins.
    snapshot.m_personByUid.reserve(snapshot.m_persons.size());
    // If persons 2 and 7 share a UID, 7 goes in first and 2 then replaces it.
    for (qsizetype i = snapshot.m_persons.size() - 1; i >= 0; --i)
        snapshot.m_personByUid.insert(normalizedUid(snapshot.m_persons[i].uid), i);

    // Groups wait until all persons are indexed, because a group card may come before its members'
    // cards. A member UID with no person in the index, such as one left out by the limit, is
    // dropped.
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
    // Knows only the groups made from categories, so a category named like a group card still gets
    // a group of its own. Names are compared exactly, letter case included.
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
