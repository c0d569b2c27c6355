/*
 * Files and folders are moved by copying first and removing the source last, so a failure on the
 * way leaves the source in place. The public methods for one file and for one folder share one
 * routine, which checks paths and kinds, settles the destination name, refuses overlapping paths
 * and then hands over to the copying step. That step builds the copy under a temporary name beside
 * the destination and renames it into place. Migrating by extension runs the single-file method
 * for each matching name and collects the codes, which the description methods turn into text.
 */
#include "foundation/QKFileMigrator.h"

#include "foundation/foundation_bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Which kind of item a migration moves; the codes differ by kind.
enum class Kind { File, Folder };

// Handles the user's own home only: "~/x" keeps its slash through mid(1) and becomes home + "/x",
// while "~name/x" comes back unchanged.
QString expandTilde(const QString& path)
{
    if (path == QStringLiteral("~"))
        return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// System calls take bytes in the file system's encoding, so each path passes through here before
// lstat(), stat(), access() or rename().
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Goes through the same encoding as native(), so the std::filesystem calls and the system calls
// name the same entry.
fs::path fsPath(const QString& path)
{
    return fs::path(native(path).toStdString());
}

// Anything at the path, a dangling link included.
bool entryExists(const QString& path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0;
}

// What the path leads to, links followed.
std::optional<mode_t> followedType(const QString& path)
{
    // A dangling link has no type here although entryExists() finds it. As a source it therefore
    // counts as missing; as a destination it counts as taken but passes the kind checks.
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        return std::nullopt;
    // Masking leaves only the type bits, so callers can compare with S_IFDIR directly.
    return st.st_mode & S_IFMT;
}

// Cleaning first drops a trailing slash: "/a/b/" becomes "/a/b" and its parent "/a". Without it
// QFileInfo would answer "/a/b", the item itself.
QString parentOf(const QString& path)
{
    return QFileInfo(QDir::cleanPath(path)).path();
}

// The path with "." and ".." removed and its links resolved, as far as it exists.
QString resolved(const QString& path)
{
    std::error_code error;
    // The weak form accepts a path whose last parts do not exist yet, as a new destination's do
    // not. If resolving fails, the cleaned path stands in, so the overlap checks still have
    // something to compare.
    const fs::path canonical = fs::weakly_canonical(fsPath(QDir::cleanPath(path)), error);
    return error ? QDir::cleanPath(path) : QFile::decodeName(QByteArray::fromStdString(canonical.string()));
}

// The slash added to the outer path keeps "/a/bc" from counting as inside "/a/b". Equal paths are
// not inside each other, so the caller compares for equality separately.
bool isInside(const QString& inner, const QString& outer)
{
    return inner.startsWith(outer.endsWith(u'/') ? outer : outer + u'/');
}

// The extension of the path's last component (after its last dot; a leading dot
// starts a name, not an extension).
qsizetype extensionDot(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // In "/x/a.txt" the slash is at 2 and the dot at 4, and 4 > 3 gives 4. In "/x/.rc" the dot is
    // at 3, which is not greater than 3, so the answer is -1. A dot in a folder's name, as in
    // "/x.d/a", lies before the slash and gives -1 too.
    return dot > slash + 1 ? dot : -1;
}

QString extensionOf(const QString& path)
{
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? QString() : path.mid(dot + 1);
}

QString withoutExtension(const QString& path)
{
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? path : path.left(dot);
}

// A name next to `path` that nothing uses, for a copy in progress or an old item on
// its way out.
QString temporarySibling(const QString& path, const char* purpose)
{
    const QFileInfo info(path);
    for (;;) {
        // Staying in the destination's folder keeps the later rename() on one file system, where
        // it needs no copying. For "/a/b.txt" the name looks like "/a/.b.txt.migrating-" followed
        // by random hex digits.
        const QString candidate = info.path() + QStringLiteral("/.") + info.fileName() + u'.' + QLatin1String(purpose) + u'-' +
                                  QString::number(QRandomGenerator::system()->generate64(), 16);
        if (!entryExists(candidate))
            return candidate;
    }
}

// For clean-up on failure paths, where the code to return is already settled and a second error
// must not replace it.
void removeQuietly(const QString& path)
{
    std::error_code error;
    fs::remove_all(fsPath(path), error);
}

bool copyItem(const QString& source, const QString& destination)
{
    std::error_code error;
    // Links are copied as links, so a link inside a folder does not pull in what it points to. The
    // error argument turns failures into a result instead of an exception.
    fs::copy(fsPath(source), fsPath(destination), fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    return !error;
}

bool removeItem(const QString& path)
{
    std::error_code error;
    // remove_all deletes a link itself and not its target, and it treats a path that is already
    // gone as success.
    fs::remove_all(fsPath(path), error);
    return !error;
}

// The outcomes whose code depends on the kind, so that copyReplacing() can report them without
// knowing what it moves.
struct Codes {
    FileMigrationRetvalType sourceIsWrongKind, destinationExists, destinationIsWrongKind, overwritingFailed, writingFailed;
};

// The values are assigned by position and must stay in the order of the fields of Codes. All are
// of one type, so the compiler would not notice a swap.
Codes codesFor(Kind kind)
{
    if (kind == Kind::File)
        return {kFileMigrationSourceIsFolder, kFileMigrationDestinationFileExists, kFileMigrationDestinationIsFolder,
                kFileMigrationDestinationFileOverwritingFailed, kFileMigrationDestinationFileWritingFailed};
    return {kFileMigrationSourceIsFile, kFileMigrationDestinationFolderExists, kFileMigrationDestinationIsFile,
            kFileMigrationDestinationFolderOverwritingFailed, kFileMigrationDestinationFolderWritingFailed};
}

// Puts a copy of `source` at `destination`, replacing what is there only once the copy
// is complete. On failure the old destination is where it was.
FileMigrationRetvalType copyReplacing(const QString& source, const QString& destination, const Codes& codes)
{
    // Taken before anything is written, as it decides both the way of renaming and which code a
    // failed rename gets.
    const bool replacing = entryExists(destination);
    // What cannot be removed from its folder cannot be replaced either.
    if (replacing && ::access(native(parentOf(destination)).constData(), W_OK | X_OK) != 0)
        return codes.overwritingFailed;
    const QString copy = temporarySibling(destination, "migrating");
    // A copy that stops halfway may leave a partial tree, which is removed under its temporary
    // name. The destination has not been touched yet.
    if (!copyItem(source, copy)) {
        removeQuietly(copy);
        return codes.writingFailed;
    }
    const QByteArray copyPath = native(copy);
    const QByteArray destinationPath = native(destination);
    struct stat st {};
    // lstat() is used so that a copied link counts as a link, even when it leads to a folder.
    const bool copyIsFolder = ::lstat(copyPath.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    // With nothing to replace, one rename() serves files and folders alike.
    if (!replacing || !copyIsFolder) {
        // rename() replaces a file (or link) in one step.
        if (::rename(copyPath.constData(), destinationPath.constData()) != 0) {
            removeQuietly(copy);
            return replacing ? codes.overwritingFailed : codes.writingFailed;
        }
        return kFileMigrationSuccess;
    }
    // A folder cannot be replaced in one step: the old one steps aside first.
    const QString old = temporarySibling(destination, "replaced");
    const QByteArray oldPath = native(old);
    // rename() refuses to put a folder over one that has contents, so the name must be freed
    // first. If even this fails, the old folder still has its name and only the copy has to go.
    if (::rename(destinationPath.constData(), oldPath.constData()) != 0) {
        removeQuietly(copy);
        return codes.overwritingFailed;
    }
    // Between the two renames the destination name is vacant. If the second one fails, the old
    // folder gets its name back before the copy is thrown away.
    if (::rename(copyPath.constData(), destinationPath.constData()) != 0) {
        ::rename(oldPath.constData(), destinationPath.constData());
        removeQuietly(copy);
        return codes.writingFailed;
    }
    // The old folder is deleted last, once the new one stands under the destination name.
    return removeItem(old) ? kFileMigrationSuccess : codes.overwritingFailed;
}

// The checks run in a fixed order and the first that fails gives the code, so a missing source is
// reported before any trouble with the destination. Nothing is copied until all of them have
// passed.
FileMigrationRetvalType migrate(Kind kind, const QString& sourceGiven, const QString& destinationGiven, bool keepOriginal,
                                bool createParent, bool overwrite, bool rename)
{
    if (sourceGiven.isEmpty())
        return kFileMigrationSourceNotSpecified;
    if (destinationGiven.isEmpty())
        return kFileMigrationDestinationNotSpecified;
    const Codes codes = codesFor(kind);
    const QString source = expandTilde(sourceGiven);
    const QString given = expandTilde(destinationGiven);

    const std::optional<mode_t> sourceType = followedType(source);
    if (!sourceType)
        return kFileMigrationSourceDoesNotExist;
    // Any source that is not a folder passes as a file.
    if (kind == Kind::File && *sourceType == S_IFDIR)
        return kFileMigrationSourceIsFolder;
    if (kind == Kind::Folder && *sourceType != S_IFDIR)
        return kFileMigrationSourceIsFile;
    // Asked of files only. A folder with unreadable contents shows up later, when copying fails
    // with the folder's writing code.
    if (kind == Kind::File && ::access(native(source).constData(), R_OK) != 0)
        return kFileMigrationSourceFileUnreadable;

    const QString parent = parentOf(given);
    const std::optional<mode_t> parentType = followedType(parent);
    if (!parentType) {
        if (!createParent)
            return kFileMigrationDestinationParentFolderDoesNotExist;
        // mkpath() makes every missing level, not just the last one.
        if (!QDir().mkpath(parent))
            return kFileMigrationDestinationParentFolderCreationFailed;
    } else if (*parentType != S_IFDIR) {
        return kFileMigrationDestinationParentFolderIsFile;
    }

    QString destination = given;
    // Overwriting takes precedence: with both flags set the name is kept and no numbered one is
    // sought.
    if (entryExists(destination) && !overwrite) {
        if (!rename)
            return codes.destinationExists;
        // With a space between, "report.txt" becomes "report 1.txt", or "report 2.txt" if that is
        // taken as well.
        const std::optional<QString> unique = QKFileMigrator::uniquePathForPathUsingIntermediateString(destination, QStringLiteral(" "));
        if (!unique)
            return codes.destinationExists;
        destination = *unique;
    }
    // Looks at the path as given, not at a numbered one. A file meant for a path that holds a
    // folder is thus refused even when renaming is allowed.
    const std::optional<mode_t> givenType = followedType(given);
    if (kind == Kind::File && givenType && *givenType == S_IFDIR)
        return kFileMigrationDestinationIsFolder;
    if (kind == Kind::Folder && givenType && *givenType != S_IFDIR)
        return kFileMigrationDestinationIsFile;

    // Overwriting the source with itself, or copying a folder into itself, would lose it.
    const QString resolvedSource = resolved(source);
    const QString resolvedDestination = resolved(destination);
    // With source "/a/b/c" and destination "/a/b", moving the old "/a/b" out of the way would take
    // the source with it.
    if (resolvedSource == resolvedDestination || isInside(resolvedSource, resolvedDestination))
        return codes.destinationExists;
    // The reverse case, "/a" into "/a/b", would have the copy grow inside the tree being read.
    if (isInside(resolvedDestination, resolvedSource))
        return codes.writingFailed;

    const FileMigrationRetvalType copied = copyReplacing(source, destination, codes);
    // The source is removed only after a full success; any other code leaves it where it is.
    if (copied != kFileMigrationSuccess || keepOriginal)
        return copied;
    return removeItem(source) ? kFileMigrationSuccess : kFileMigrationSourceFileCannotBeRemoved;
}

// One row for a code: `name` becomes part of the key for the localized text and `english` is
// passed along with it.
struct CodeText {
    FileMigrationRetvalType code;
    const char* name;
    const char* english;
};

// A new code needs a row here, or it is described as an unknown error. Changing a name also
// changes the key under which its translation is looked up.
constexpr CodeText kCodeTexts[] = {
    {kFileMigrationSuccess, "kFileMigrationSuccess", "success"},
    {kFileMigrationSourceNotSpecified, "kFileMigrationSourceNotSpecified", "the source path was not specified"},
    {kFileMigrationDestinationNotSpecified, "kFileMigrationDestinationNotSpecified", "the destination path was not specified"},
    {kFileMigrationSourceDoesNotExist, "kFileMigrationSourceDoesNotExist", "the source path does not exist"},
    {kFileMigrationSourceParentDoesNotExist, "kFileMigrationSourceParentDoesNotExist", "the folder with the source files does not exist"},
    {kFileMigrationSourceIsFolder, "kFileMigrationSourceIsFolder", "the source path points to a folder instead of a file"},
    {kFileMigrationSourceIsFile, "kFileMigrationSourceIsFile", "the source path points to a file instead of a folder"},
    {kFileMigrationSourceFileUnreadable, "kFileMigrationSourceFileUnreadable", "the source file cannot be read"},
    {kFileMigrationSourceFileCannotBeRemoved, "kFileMigrationSourceFileCannotBeRemoved", "the source file cannot be removed"},
    {kFileMigrationDestinationParentFolderDoesNotExist, "kFileMigrationDestinationParentFolderDoesNotExist",
     "the parent folder of the destination path does not exist"},
    {kFileMigrationDestinationParentFolderIsFile, "kFileMigrationDestinationParentFolderIsFile",
     "the parent folder of the destination path points to a file instead of a folder"},
    {kFileMigrationDestinationParentFolderCreationFailed, "kFileMigrationDestinationParentFolderCreationFailed",
     "creation of the parent folder of the destination path failed"},
    {kFileMigrationDestinationFileExists, "kFileMigrationDestinationFileExists", "the destination file already exists"},
    {kFileMigrationDestinationFolderExists, "kFileMigrationDestinationFolderExists", "the destination folder already exists"},
    {kFileMigrationDestinationIsFolder, "kFileMigrationDestinationIsFolder", "the destination path points to a folder instead of a file"},
    {kFileMigrationDestinationIsFile, "kFileMigrationDestinationIsFile", "the destination path points to a file instead of a folder"},
    {kFileMigrationDestinationFileOverwritingFailed, "kFileMigrationDestinationFileOverwritingFailed",
     "removing the existing destination file failed"},
    {kFileMigrationDestinationFileWritingFailed, "kFileMigrationDestinationFileWritingFailed", "writing the destination file failed"},
    {kFileMigrationDestinationFolderOverwritingFailed, "kFileMigrationDestinationFolderOverwritingFailed",
     "removing the existing destination folder failed"},
    {kFileMigrationDestinationFolderWritingFailed, "kFileMigrationDestinationFolderWritingFailed", "writing the destination folder failed"},
};

} // namespace

// Answers one code for each file tried, keyed by its bare name; files left out have no entry. A
// missing folder argument gives a single entry with an empty name, and a source folder that lists
// nothing gives an empty map.
QMap<QString, FileMigrationRetvalType> QKFileMigrator::migrateFilesWithExtension(const QString& extension, const QString& sourceFolder,
                                                                                 const QString& destinationFolder, bool includeDotFiles,
                                                                                 bool keepOriginal, bool createDestinationParentFolder,
                                                                                 bool overwriteDestinationFile,
                                                                                 bool renameIfDestinationFileExists)
{
    if (sourceFolder.isEmpty())
        return {{QString(), kFileMigrationSourceNotSpecified}};
    if (destinationFolder.isEmpty())
        return {{QString(), kFileMigrationDestinationNotSpecified}};
    const QString source = expandTilde(sourceFolder);
    const QString destination = expandTilde(destinationFolder);
    if (destination.isEmpty())
        return {{QString(), kFileMigrationDestinationParentFolderDoesNotExist}};

    QStringList names = QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // The listing comes unsorted, so sorting makes the order of migration the same on each run.
    std::sort(names.begin(), names.end());
    QMap<QString, FileMigrationRetvalType> results;
    for (const QString& name : names) {
        // The comparison is exact and without the dot: "txt" takes "a.txt" but not "a.TXT". An
        // empty extension takes every name.
        if (!extension.isEmpty() && extensionOf(name) != extension)
            continue;
        if (!includeDotFiles && name.startsWith(u'.'))
            continue;
        const QString path = source + u'/' + name;
        // Folders, and links to them, are passed over. A dangling link has no type, so it goes on
        // and is recorded as a source that does not exist.
        if (const std::optional<mode_t> type = followedType(path); type && *type == S_IFDIR)
            continue;
        // The parent of each target is the destination folder itself, so the parent flag decides
        // whether that folder may be created. One failure does not stop the files after it.
        results.insert(name, migrateFileFrom(path, destination + u'/' + name, keepOriginal, createDestinationParentFolder,
                                             overwriteDestinationFile, renameIfDestinationFileExists));
    }
    return results;
}

FileMigrationRetvalType QKFileMigrator::migrateFileFrom(const QString& source, const QString& destination, bool keepOriginal,
                                                        bool createDestinationParentFolder, bool overwriteDestinationFile,
                                                        bool renameIfDestinationFileExists)
{
    return migrate(Kind::File, source, destination, keepOriginal, createDestinationParentFolder, overwriteDestinationFile,
                   renameIfDestinationFileExists);
}

FileMigrationRetvalType QKFileMigrator::migrateFolderFrom(const QString& source, const QString& destination, bool keepOriginal,
                                                          bool createDestinationParentFolder, bool overwriteDestinationFolder,
                                                          bool renameIfDestinationFolderExists)
{
    return migrate(Kind::Folder, source, destination, keepOriginal, createDestinationParentFolder, overwriteDestinationFolder,
                   renameIfDestinationFolderExists);
}

QString QKFileMigrator::descriptionOfFileMigrationRetvalType(FileMigrationRetvalType code)
{
    // The table is searched by code, so its rows need not follow the order of the enumeration.
    for (const CodeText& text : kCodeTexts) {
        if (text.code == code)
            return QKFoundation::foundationLocalizedString(QStringLiteral("Data migration errors ") + QLatin1String(text.name),
                                                           QString::fromUtf8(text.english));
    }
    return QKFoundation::foundationLocalizedString(QStringLiteral("Data migration errors default"), QStringLiteral("unknown error"));
}

// Joins the failures into one line and leaves out the successes, so an empty result means that
// nothing failed. In English, one failed file reads "b.txt: the destination file already exists".
QString QKFileMigrator::descriptionOfFileMigrationErrorsIn(const QMap<QString, FileMigrationRetvalType>& results)
{
    QStringList names = results.keys();
    // The map's keys are ordered by case, capitals first. The stable sort ignores case, and names
    // that differ only in case keep the map's order.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    QString text;
    for (const QString& name : names) {
        const FileMigrationRetvalType code = results.value(name);
        if (code == kFileMigrationSuccess)
            continue;
        const QString separator = text.isEmpty() ? QString() : QStringLiteral(", ");
        const QString description = descriptionOfFileMigrationRetvalType(code);
        // The entry with an empty name stands for the whole call, so its text appears without a
        // name and colon.
        if (name.isEmpty())
            text += separator + description;
        else
            text += separator + name + QStringLiteral(": ") + description;
    }
    return text;
}

std::optional<QString> QKFileMigrator::uniquePathForPathUsingIntermediateString(const QString& path,
                                                                                const std::optional<QString>& intermediate)
{
    return uniquePathForPathUsingIntermediateStringMaxAttempts(path, intermediate, 100000);
}

// A free path is returned unchanged, whatever the limit. For a taken one the numbers from 1 to
// maxAttempts are tried, so a limit of 0 gives std::nullopt at once.
std::optional<QString> QKFileMigrator::uniquePathForPathUsingIntermediateStringMaxAttempts(const QString& path,
                                                                                           const std::optional<QString>& intermediate,
                                                                                           std::uint64_t maxAttempts)
{
    if (!entryExists(path))
        return path;
    // The number goes before the extension, so the file keeps its type: "/a/b.txt" with "-" yields
    // "/a/b-1.txt", and with no intermediate string "/a/b1.txt".
    const QString base = withoutExtension(path) + intermediate.value_or(QString());
    const QString extension = extensionOf(path);
    for (std::uint64_t n = 1; n <= maxAttempts; ++n) {
        const QString candidate = base + QString::number(n) + u'.' + extension;
        if (!entryExists(candidate))
            return candidate;
    }
    return std::nullopt;
}
