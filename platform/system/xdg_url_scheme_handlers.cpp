#include "system/xdg_url_scheme_handlers.h"

#include "system/mimeapps_list.h"

#include "core/atomic_write.h"
#include "core/log_sink.h"
#include "core/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace velmor {

namespace {

// mimeapps.list files are small; a larger one is not read, and never written over.
constexpr qint64 kMaxListSize = 1 << 20;

struct ListRead {
    RegularFileOpen::Status status = RegularFileOpen::Status::Missing;
    QByteArray contents;
    QString reason; // why it was not read
    std::optional<QFileDevice::Permissions> permissions;
};

ListRead readList(const QString& path)
{
    ListRead read;
    RegularFileOpen file = openRegularFile(path, SymbolicLinks::Follow);
    read.status = file.status;
    read.reason = file.reason;
    if (file.status != RegularFileOpen::Status::Opened)
        return read;
    if (file.info.st_size > kMaxListSize) {
        read.status = RegularFileOpen::Status::Unreadable;
        read.reason = QStringLiteral("it is larger than 1 MiB");
        return read;
    }
    if (!readToEnd(file.fd.get(), &read.contents, &read.reason) || read.contents.size() > kMaxListSize) {
        read.status = RegularFileOpen::Status::Unreadable;
        if (read.reason.isEmpty())
            read.reason = QStringLiteral("it is larger than 1 MiB");
        return read;
    }
    read.permissions = velmor::permissionsOfMode(file.info.st_mode);
    return read;
}

struct ListFile {
    MimeAppsList list;
    bool desktopSpecific = false; // "<desktop>-mimeapps.list": default applications only
};

// The mimeapps.list files in the order the XDG MIME Applications rules search them, those
// that can be read.
QList<ListFile> mimeAppsLists()
{
    QStringList desktops;
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops.append(desktop.toLower());
    QStringList folders = xdgConfigFolders();
    for (const QString& dataFolder : xdgDataFolders())
        folders.append(dataFolder + QStringLiteral("/applications"));
    QList<ListFile> lists;
    const auto add = [&lists](const QString& path, bool desktopSpecific) {
        ListRead read = readList(path);
        if (read.status == RegularFileOpen::Status::Opened)
            lists.append(ListFile{MimeAppsList(read.contents), desktopSpecific});
    };
    for (const QString& folder : std::as_const(folders)) {
        for (const QString& desktop : std::as_const(desktops))
            add(folder + u'/' + desktop + QStringLiteral("-mimeapps.list"), true);
        add(folder + QStringLiteral("/mimeapps.list"), false);
    }
    return lists;
}

QString userMimeAppsListPath()
{
    return xdgConfigFolders().value(0) + QStringLiteral("/mimeapps.list");
}

// Empty for a text that is no URL scheme, so nothing else reaches a mimeapps.list key.
QString mimeTypeForScheme(const QString& scheme)
{
    static const QRegularExpression urlScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    if (!urlScheme.match(scheme).hasMatch())
        return {};
    return QStringLiteral("x-scheme-handler/") + scheme.toLower();
}

} // namespace

const QList<DesktopEntry>& XdgURLSchemeHandlers::applications()
{
    if (!m_applications)
        m_applications = installedApplications(xdgDataFolders());
    return *m_applications;
}

void XdgURLSchemeHandlers::reloadApplications()
{
    m_applications.reset();
}

QList<URLSchemeHandler> XdgURLSchemeHandlers::handlersForScheme(const QString& scheme)
{
    const QString mimeType = mimeTypeForScheme(scheme);
    if (mimeType.isEmpty())
        return {};
    QList<URLSchemeHandler> handlers;
    for (const DesktopEntry& entry : applications())
        if (entry.mimeTypes.contains(mimeType, Qt::CaseInsensitive))
            handlers.append(URLSchemeHandler{entry.desktopFileID, entry.name});
    // A default the user chose among all installed applications opens the links too,
    // whether or not its entry declares the scheme.
    if (const std::optional<QString> chosen = defaultHandlerForScheme(scheme)) {
        const auto listed = [&chosen](const URLSchemeHandler& handler) { return handler.desktopFileID == *chosen; };
        if (std::none_of(handlers.cbegin(), handlers.cend(), listed))
            handlers.append(URLSchemeHandler{*chosen, displayNameOfApplication(*chosen).value_or(*chosen)});
    }
    return handlers;
}

std::optional<QString> XdgURLSchemeHandlers::defaultHandlerForScheme(const QString& scheme)
{
    const QString mimeType = mimeTypeForScheme(scheme);
    if (mimeType.isEmpty())
        return std::nullopt;
    QSet<QString> installed;
    for (const DesktopEntry& entry : applications())
        installed.insert(entry.desktopFileID);
    const QList<ListFile> lists = mimeAppsLists();
    for (const ListFile& file : lists)
        for (const QString& id : file.list.defaultApplications(mimeType))
            if (installed.contains(id))
                return id;

    // No default: the most wanted of the applications associated with the type.
    QSet<QString> removed;
    for (const ListFile& file : lists) {
        if (file.desktopSpecific)
            continue;
        for (const QString& id : file.list.addedAssociations(mimeType))
            if (installed.contains(id) && !removed.contains(id))
                return id;
        for (const QString& id : file.list.removedAssociations(mimeType))
            removed.insert(id);
    }
    // The applications that declare the type, as the desktop's tools know them: through the
    // caches that update-desktop-database writes, not the entries themselves. An entry no
    // cache lists yet opens nothing from gio or xdg-mime.
    for (const QString& dataFolder : xdgDataFolders()) {
        const ListRead read = readList(dataFolder + QStringLiteral("/applications/mimeinfo.cache"));
        if (read.status != RegularFileOpen::Status::Opened)
            continue;
        for (const QString& id : MimeAppsList(read.contents).cachedApplications(mimeType))
            if (installed.contains(id) && !removed.contains(id))
                return id;
    }
    return std::nullopt;
}

bool XdgURLSchemeHandlers::setDefaultHandlerForScheme(const QString& scheme, const QString& desktopFileID)
{
    const QString mimeType = mimeTypeForScheme(scheme);
    if (mimeType.isEmpty() || !isPlainMimeAppsItem(desktopFileID) || desktopFileID.contains(u'/')) {
        // Not quoted: the texts are what could break a line.
        logToSink(QStringLiteral("No default handler set: the scheme or the application's id is no plain name"));
        return false;
    }
    const QString path = userMimeAppsListPath();
    if (!QDir().mkpath(QFileInfo(path).path())) {
        logToSink(QStringLiteral("Cannot create the folder of %1").arg(path));
        return false;
    }

    const ListRead read = readList(path);
    if (read.status != RegularFileOpen::Status::Opened && read.status != RegularFileOpen::Status::Missing) {
        // Written over, the user's other choices would be lost for the whole desktop.
        logToSink(QStringLiteral("%1 is not changed (%2): the default handler of %3 stays as it is").arg(path, read.reason, scheme));
        return false;
    }
    MimeAppsList list(read.contents);
    list.setDefaultApplication(mimeType, desktopFileID);
    if (read.status == RegularFileOpen::Status::Opened && list.contents() == read.contents)
        return true; // already so: the file stays untouched
    QString error;
    if (!writeFileAtomically(path, list.contents(), read.permissions, &error)) {
        logToSink(QStringLiteral("Cannot write %1: %2").arg(path, error));
        return false;
    }
    return true;
}

std::optional<QString> XdgURLSchemeHandlers::displayNameOfApplication(const QString& desktopFileID)
{
    for (const DesktopEntry& entry : applications())
        if (entry.desktopFileID == desktopFileID)
            return entry.name;
    return std::nullopt;
}

std::shared_ptr<URLSchemeHandlers> makeXdgURLSchemeHandlers()
{
    return std::make_shared<XdgURLSchemeHandlers>();
}

} // namespace velmor
