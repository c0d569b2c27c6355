#include "system/xdg_url_scheme_handlers.h"

#include "system/desktop_entry.h"
#include "system/mimeapps_list.h"

#include "core/atomic_write.h"
#include "core/log_sink.h"
#include "core/stored_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace velmor {

namespace {

// mimeapps.list files are small; more is no such file.
constexpr qint64 kMaxListSize = 1 << 20;

std::optional<QByteArray> readSmallFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxListSize)
        return std::nullopt;
    return file.read(kMaxListSize);
}

// The mimeapps.list files in the order the XDG MIME Applications rules search them.
QStringList mimeAppsListPaths()
{
    QStringList desktops;
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops.append(desktop.toLower());
    QStringList folders = xdgConfigFolders();
    for (const QString& dataFolder : xdgDataFolders())
        folders.append(dataFolder + QStringLiteral("/applications"));
    QStringList paths;
    for (const QString& folder : std::as_const(folders)) {
        for (const QString& desktop : std::as_const(desktops))
            paths.append(folder + u'/' + desktop + QStringLiteral("-mimeapps.list"));
        paths.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return paths;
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

QList<URLSchemeHandler> XdgURLSchemeHandlers::handlersForScheme(const QString& scheme)
{
    const QString mimeType = mimeTypeForScheme(scheme);
    if (mimeType.isEmpty())
        return {};
    QList<URLSchemeHandler> handlers;
    for (const DesktopEntry& entry : installedApplications(xdgDataFolders()))
        if (entry.mimeTypes.contains(mimeType, Qt::CaseInsensitive))
            handlers.append(URLSchemeHandler{entry.desktopFileID, entry.name});
    return handlers;
}

std::optional<QString> XdgURLSchemeHandlers::defaultHandlerForScheme(const QString& scheme)
{
    const QString mimeType = mimeTypeForScheme(scheme);
    if (mimeType.isEmpty())
        return std::nullopt;
    QSet<QString> installed;
    for (const DesktopEntry& entry : installedApplications(xdgDataFolders()))
        installed.insert(entry.desktopFileID);
    for (const QString& path : mimeAppsListPaths()) {
        const std::optional<QByteArray> contents = readSmallFile(path);
        if (!contents)
            continue;
        for (const QString& id : MimeAppsList::parseLeniently(*contents).defaultApplications(mimeType))
            if (installed.contains(id))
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

    MimeAppsList list;
    std::optional<QFileDevice::Permissions> permissions;
    const QFileInfo existing(path);
    if (existing.exists() || existing.isSymLink()) {
        const std::optional<QByteArray> contents = readSmallFile(path);
        std::optional<MimeAppsList> parsed = contents ? MimeAppsList::parse(*contents) : std::nullopt;
        if (parsed) {
            list = std::move(*parsed);
            permissions = QFile::permissions(path);
        } else {
            const std::optional<QString> aside = moveAside(path);
            if (!aside) {
                logToSink(QStringLiteral("%1 is not a mimeapps.list and cannot be moved aside: the default handler of %2 is not changed")
                              .arg(path, scheme));
                return false;
            }
            logToSink(QStringLiteral("%1 is not a mimeapps.list; it was moved to %2").arg(path, *aside));
        }
    }

    const QByteArray before = list.contents();
    list.setDefaultApplication(mimeType, desktopFileID);
    if (permissions && list.contents() == before)
        return true; // already so: the file stays untouched
    QString error;
    if (!writeFileAtomically(path, list.contents(), permissions, &error)) {
        logToSink(QStringLiteral("Cannot write %1: %2").arg(path, error));
        return false;
    }
    return true;
}

std::optional<QString> XdgURLSchemeHandlers::displayNameOfApplication(const QString& desktopFileID)
{
    for (const DesktopEntry& entry : installedApplications(xdgDataFolders()))
        if (entry.desktopFileID == desktopFileID)
            return entry.name;
    return std::nullopt;
}

std::shared_ptr<URLSchemeHandlers> makeXdgURLSchemeHandlers()
{
    return std::make_shared<XdgURLSchemeHandlers>();
}

} // namespace velmor
