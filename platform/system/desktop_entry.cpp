/*
 * Finds the installed applications by reading the desktop files below the XDG data folders. Each
 * file is opened with a size limit, its [Desktop Entry] group is read into raw keys, and the keys
 * decide whether it counts as an application and supply its name and MIME types. The order of the
 * folders matters throughout: the first file found for an id settles that id.
 */
#include "system/desktop_entry.h"

#include "core/library_folders.h"
#include "core/regular_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QStandardPaths>

#include <optional>

namespace velmor {

namespace {

// Desktop files are small; a larger one is no application entry of ours to read.
constexpr qint64 kMaxEntrySize = 1 << 20;

QStringList absoluteFolders(const char* variable, const QString& fallback)
{
    // An unset and an empty variable both give the fallback. Relative folders are dropped, so the
    // result may be empty even when the variable is set.
    const QString value = qEnvironmentVariable(variable);
    QStringList folders;
    for (const QString& folder : (value.isEmpty() ? fallback : value).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder))
            folders.append(QDir::cleanPath(folder));
    return folders;
}

// A value with the Desktop Entry escapes (\s \n \t \r \\) resolved.
QString unescaped(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out.append(value[i]);
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out.append(u' '); break;
        case 'n': out.append(u'\n'); break;
        case 't': out.append(u'\t'); break;
        case 'r': out.append(u'\r'); break;
        case '\\': out.append(u'\\'); break;
        default: out.append(u'\\').append(next); break; // "\;" is resolved by list splitting
        }
    }
    return out;
}

// A list value: items separated by ";", where "\;" stands for a ";" inside an item.
QStringList listValue(const QString& value)
{
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size() && value[i + 1] == u';') {
            item.append(u';');
            ++i;
        } else if (value[i] == u';') {
            items.append(unescaped(item).trimmed());
            item.clear();
        } else {
            item.append(value[i]);
        }
    }
    // Picks up a last item without a closing ";". Both "text/html;image/png;" and
    // "text/html;image/png" give two items.
    if (!item.trimmed().isEmpty())
        items.append(unescaped(item).trimmed());
    items.removeAll(QString());
    return items;
}

// Only the exact lower-case word counts; "True" and "1" are false.
bool isTrue(const QString& value)
{
    return value == QLatin1String("true");
}

// The keys of the [Desktop Entry] group, raw.
QMap<QString, QString> desktopEntryGroup(const QByteArray& contents)
{
    QMap<QString, QString> keys;
    bool inGroup = false;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (inGroup)
                break; // the group ends at the next one
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // The first "=" divides the line, so a value may contain more of them: "Exec=app --x=1"
        // has the value "app --x=1". A line that starts with "=" has no key and is skipped.
        const qsizetype equals = line.indexOf(u'=');
        if (!inGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!keys.contains(key)) // the first of a key that is repeated counts
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return keys;
}

// Name, localized: Name[lang_COUNTRY], Name[lang], then Name.
QString localizedName(const QMap<QString, QString>& keys)
{
    const QString locale = QLocale().name(); // "de_DE"
    const QStringList candidates{QStringLiteral("Name[%1]").arg(locale), QStringLiteral("Name[%1]").arg(locale.section(u'_', 0, 0)),
                                 QStringLiteral("Name")};
    // A key that is present wins even with an empty value; without any of the three the name is
    // empty.
    for (const QString& key : candidates)
        if (keys.contains(key))
            return unescaped(keys.value(key));
    return {};
}

bool tryExecFound(const QString& tryExec)
{
    // An entry without the key makes no demand. An absolute path is tested directly, a bare name
    // is searched for in the executable path.
    if (tryExec.isEmpty())
        return true;
    const QString program = unescaped(tryExec);
    if (QDir::isAbsolutePath(program))
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The entry of an application in the file at `path`, under `desktopFileID`; std::nullopt
// when the file cannot be read, is not an application, is Hidden, or its TryExec program
// is missing.
std::optional<DesktopEntry> readDesktopEntry(const QString& path, const QString& desktopFileID)
{
    const RegularFileOpen file = openRegularFile(path, SymbolicLinks::Follow);
    QByteArray contents;
    // The size is checked before reading, so that a huge file is not loaded, and again afterwards,
    // because the file may have grown in between.
    if (file.status != RegularFileOpen::Status::Opened || file.info.st_size > kMaxEntrySize ||
        !readToEnd(file.fd.get(), &contents, nullptr) || contents.size() > kMaxEntrySize)
        return std::nullopt;
    const QMap<QString, QString> keys = desktopEntryGroup(contents);
    // A missing key reads as an empty string: no Type rejects the entry, while no Hidden and no
    // TryExec let it through.
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application") || isTrue(keys.value(QStringLiteral("Hidden"))) ||
        !tryExecFound(keys.value(QStringLiteral("TryExec"))))
        return std::nullopt;
    DesktopEntry entry;
    entry.desktopFileID = desktopFileID;
    entry.name = localizedName(keys);
    entry.mimeTypes = listValue(keys.value(QStringLiteral("MimeType")));
    return entry;
}

} // namespace

QStringList xdgDataFolders()
{
    // The user's folder comes first, so its entries take precedence over the system's in
    // installedApplications().
    QStringList folders;
    if (const std::optional<QString> home = LibraryFolders::path(LibraryFolder::ApplicationSupport, LibraryDomain::User))
        folders.append(*home);
    folders += absoluteFolders("XDG_DATA_DIRS", QStringLiteral("/usr/local/share/:/usr/share/"));
    return folders;
}

QStringList xdgConfigFolders()
{
    QStringList folders;
    if (const std::optional<QString> home = LibraryFolders::path(LibraryFolder::Preferences, LibraryDomain::User))
        folders.append(*home);
    folders += absoluteFolders("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    return folders;
}

QList<DesktopEntry> installedApplications(const QStringList& dataFolders)
{
    QMap<QString, std::optional<DesktopEntry>> byID; // std::nullopt: the id is hidden
    for (qsizetype folder = 0; folder < dataFolders.size(); ++folder) {
        const QString applications = dataFolders[folder] + QStringLiteral("/applications");
        QDirIterator files(applications, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The id is the path below "applications" with dashes for slashes:
            // "kde/viewer.desktop" becomes "kde-viewer.desktop".
            const QString id = QDir(applications).relativeFilePath(path).replace(u'/', u'-');
            // An earlier folder has already decided this id, even if only by hiding it.
            if (byID.contains(id))
                continue;
            std::optional<DesktopEntry> entry = readDesktopEntry(path, id);
            // The index into `dataFolders`, which tells where the entry came from.
            if (entry)
                entry->dataFolder = folder;
            // Stored even without an entry: a user's file with Hidden=true, or one that cannot be
            // read, thus keeps the system's file of the same id out of the list.
            byID.insert(id, std::move(entry));
        }
    }
    // The map is sorted by key, so the applications come out in the order of their ids, not of the
    // folders.
    QList<DesktopEntry> entries;
    for (const std::optional<DesktopEntry>& entry : std::as_const(byID))
        if (entry)
            entries.append(*entry);
    return entries;
}

} // namespace velmor
