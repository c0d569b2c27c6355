/*
 * Builds the list of ring tones by collecting candidate folders and listing their entries. scan
 * only puts the folder list together, the bundle's folder first and then one per library domain,
 * and hands it to scanFolders, which reads the folders. A folder need not exist, and tones of the
 * same name in two folders are both kept, since nothing merges the results.
 */
#include "preferences/RingTones.h"

#include "foundation/process_info.h"

#include "core/bundle.h"
#include "core/library_folders.h"

#include <QDir>
#include <QFileInfo>

using velmor::LibraryDomain;
using velmor::LibraryFolder;
using velmor::LibraryFolders;

RingTones RingTones::scan()
{
    QStringList folders;
    if (const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle())
        folders.append(QDir(bundle->resourcePath()).filePath(QStringLiteral("RingTones")));
    for (LibraryDomain domain : {LibraryDomain::User, LibraryDomain::Local, LibraryDomain::Network}) {
        if (const std::optional<QString> support =
                LibraryFolders::path(LibraryFolder::ApplicationSupport, domain, QKFoundation::appSpecificLibrarySubpath()))
            folders.append(QDir(*support).filePath(QStringLiteral("RingTones")));
    }
    return scanFolders(folders);
}

RingTones RingTones::scanFolders(const QStringList& folders)
{
    RingTones tones;
    for (const QString& folder : folders) {
        const QFileInfo info(folder);
        if (!info.isDir())
            continue;
        // Hidden entries are left out; subfolders are listed like files.
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        for (const QString& entry : entries) {
            if (entry.startsWith(u'.'))
                continue;
            const QString path = QDir(folder).filePath(entry);
            tones.paths.append(path);
            // The complete base name is cut at the last dot only, so "bell.low.wav" is shown as
            // "bell.low". Each entry adds to both lists, which keeps their indexes matched.
            tones.names.append(QFileInfo(path).completeBaseName().isEmpty() ? entry : QFileInfo(path).completeBaseName());
        }
    }
    return tones;
}
