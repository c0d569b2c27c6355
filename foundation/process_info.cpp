#include "foundation/process_info.h"

#include "core/bundle.h"
#include "core/library_folders.h"
#include "core/value.h"

#include <QDir>

#include <cerrno> // program_invocation_short_name

namespace QKFoundation {

namespace {

std::optional<QString> infoText(const QString& key)
{
    const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle();
    if (!bundle)
        return std::nullopt;
    const velmor::Value value = bundle->objectForInfoDictionaryKey(key);
    if (!value.isString() || value.string().isEmpty())
        return std::nullopt;
    return value.string();
}

// The name the process was started as (the last component of argv[0]); needs no
// application object.
QString processName()
{
    return QString::fromLocal8Bit(program_invocation_short_name);
}

QString userFolder(velmor::LibraryFolder folder)
{
    const std::optional<QString> path =
        velmor::LibraryFolders::path(folder, velmor::LibraryDomain::User, appSpecificLibrarySubpath());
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
