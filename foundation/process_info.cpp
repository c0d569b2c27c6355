/*
 * Reads the application's and company's names from the main bundle and turns them into folder
 * paths in the user's Library domain. The two folder functions share userFolder(), which joins the
 * names through appSpecificLibrarySubpath(). The application name falls back from the bundle to
 * the process name and then to a fixed word.
 */
#include "foundation/process_info.h"

#include "foundation/system_log.h"

#include "core/bundle.h"
#include "core/library_folders.h"
#include "core/value.h"

#include <QDir>

namespace QKFoundation {

namespace {

std::optional<QString> infoText(const QString& key)
{
    const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle();
    if (!bundle)
        return std::nullopt;
    const velmor::Value value = bundle->objectForInfoDictionaryKey(key);
    // An empty entry counts as absent. This lets shortApplicationName() go on to its next source
    // and keeps a blank company from giving a sub-path that starts with a slash.
    if (!value.isString() || value.string().isEmpty())
        return std::nullopt;
    return value.string();
}

QString userFolder(velmor::LibraryFolder folder)
{
    const std::optional<QString> path = velmor::LibraryFolders::path(folder, velmor::LibraryDomain::User, appSpecificLibrarySubpath());
    // A failed lookup becomes an empty string, which callers can test with isEmpty().
    return path ? QDir::cleanPath(*path) : QString();
}

} // namespace

std::optional<QString> shortCompanyName()
{
    return infoText(QStringLiteral("QKCompanyName"));
}

QString shortApplicationName()
{
    if (std::optional<QString> name = infoText(QStringLiteral("NSHumanReadableShortName")))
        return *name;
    if (QString name = processName(); !name.isEmpty())
        return name;
    return QStringLiteral("MyApplication");
}

QString appSpecificLibrarySubpath()
{
    const QString application = shortApplicationName();
    if (const std::optional<QString> company = shortCompanyName())
        return *company + u'/' + application;
    return application;
}

QString pathOfLibraryApplicationSupportSubfolder()
{
    return userFolder(velmor::LibraryFolder::ApplicationSupport);
}

QString pathOfLibraryLogSubfolder()
{
    return userFolder(velmor::LibraryFolder::Logs);
}

} // namespace QKFoundation
