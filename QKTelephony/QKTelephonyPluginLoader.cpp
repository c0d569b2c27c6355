/*
 * Turns a bundle folder into an initialised plug-in object in two stages. loadBundle() examines
 * the folder, opens its shared object and hands back the bundle with its principal class name;
 * instantiatePlugin() then creates that class by name through the class registry. The checks that
 * need no plug-in code come before dlopen, because the plug-in's initialisers run there.
 * Successful loads are kept in a map under one mutex, so asking again for the same folder skips
 * the checks on its contents. Refusals are logged but not remembered, so a later call examines the
 * folder anew.
 */
#include "QKTelephony/QKTelephonyPluginLoader.h"

#include "QKTelephony/QKVelmorPlugin.h"

#include "foundation/QKLog.h"

#include "core/bundle.h"
#include "core/class_registry.h"
#include "core/exception.h"
#include "core/writer_trust.h"

#include <QFile>
#include <QFileInfo>

#include <cxxabi.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

using namespace Qt::StringLiterals;

const QString QKTelephonyPluginLoader::contractVersionKey = u"QKPluginContractVersion"_s;
const QString QKTelephonyPluginLoader::bundleExtension = u"velmorconnection"_s;

namespace {

// Code runs only from files and folders that nobody but root or the user can have written
// (core/writer_trust.h). Symbolic links are followed: the file that would run is checked.
bool isTrusted(const QString& path, QString* problem)
{
    struct stat info {};
    // `*problem` is written only when the result is false. A failing stat(), for example on a path
    // removed meanwhile, counts as a refusal rather than as nothing to object to.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        *problem = u"cannot be examined"_s;
        return false;
    }
    if (const std::optional<QString> writer = velmor::untrustedWriter(info)) {
        *problem = *writer;
        return false;
    }
    return true;
}

std::mutex& loadedMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Bundles loaded in this run, by their canonical folder path.
std::map<QString, QKTelephonyPluginLoader::LoadedBundle>& loadedBundles()
{
    // loadBundle() reads and fills this map with loadedMutex() held; any new user must take the
    // lock too.
    static std::map<QString, QKTelephonyPluginLoader::LoadedBundle> bundles;
    return bundles;
}

} // namespace

std::optional<QKTelephonyPluginLoader::LoadedBundle> QKTelephonyPluginLoader::loadBundle(const QString& bundlePath, Refusal* refusal)
{
    // Set before the first check, so that the early returns report Other without further code; the
    // two refusals over the principal class overwrite it. It also holds Other after a success, so
    // it means something only together with std::nullopt.
    if (refusal)
        *refusal = Refusal::Other;
    // The canonical path has links and ".." resolved, so a folder and a symbolic link to it share
    // one map entry. It is empty for a path that does not exist.
    const QString folder = QFileInfo(bundlePath).canonicalFilePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        QKLog::logAlways(true).logWithFormat(u"Plugin bundle %@ does not exist - not loaded"_s, bundlePath);
        return std::nullopt;
    }

    // Held until the return, dlopen included, so two threads asking for one folder cannot both
    // miss the map and load it. std::mutex is not recursive: code that runs during dlopen must not
    // call loadBundle() on this thread.
    std::lock_guard lock(loadedMutex());
    if (const auto found = loadedBundles().find(folder); found != loadedBundles().end())
        return found->second;

    const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::bundleWithPath(folder);
    if (!bundle) {
        QKLog::logAlways(true).logWithFormat(u"Plugin bundle %@ cannot be read - not loaded"_s, folder);
        return std::nullopt;
    }
    const velmor::Value info = bundle->infoDictionary();

    // The contract version is checked before anything of the plug-in runs: its shared
    // object's initialisers would already register classes built against another layout.
    const velmor::Value version = info.value(contractVersionKey);
    // A missing key is refused like a differing number: with contractVersion at 1, a bundle
    // carrying 2 and a bundle carrying nothing both stop here.
    if (version.isNull() || version.integerValue() != contractVersion) {
        const std::int64_t supported = contractVersion;
        QKLog::logAlways(true).logWithFormat(
            u"Plugin bundle %@ was built for plugin contract version %@, this program supports version %@ - not loaded"_s, folder, version,
            supported);
        return std::nullopt;
    }

    const velmor::Value principal = info.value(u"NSPrincipalClass"_s);
    if (!principal.isString() || principal.string().isEmpty()) {
        QKLog::logAlways(true).logWithFormat(u"Plugin bundle %@ names no principal class - not loaded"_s, folder);
        if (refusal)
            *refusal = Refusal::PrincipalClassMissing;
        return std::nullopt;
    }
    const QString principalClassName = principal.string();
    // Once the object is loaded, the registry could no longer tell whose class bears the name, so
    // this is asked beforehand. Folders already in the map returned above, so a repeated load is
    // not taken for a clash.
    if (velmor::ClassRegistry::shared().contains(principalClassName)) {
        QKLog::logAlways(true).logWithFormat(u"Plugin bundle %@: a class named %@ is loaded already - not loaded"_s, folder,
                                             principalClassName);
        return std::nullopt;
    }

    const QString executable = bundle->executablePath();
    if (executable.isEmpty() || !QFileInfo(executable).isFile()) {
        QKLog::logAlways(true).logWithFormat(u"Plugin bundle %@ has no executable - not loaded"_s, folder);
        return std::nullopt;
    }
    // The folder is examined as well as the file, since write access to a folder lets its files be
    // replaced whoever owns them. The first path with a problem ends the loop and is the one
    // logged.
    for (const QString& path : {folder, executable}) {
        QString problem;
        if (!isTrusted(path, &problem)) {
            QKLog::logAlways(true).logWithFormat(u"Plugin bundle %@: %@ %@ - not loaded"_s, folder, path, problem);
            return std::nullopt;
        }
    }

    // Never closed: the plug-in's classes and objects live for the whole run.
    void* handle = ::dlopen(QFile::encodeName(executable).constData(), RTLD_NOW | RTLD_LOCAL);
    // With RTLD_NOW unresolved symbols make dlopen fail here, so the bundle is refused now instead
    // of breaking at a later call into the plug-in.
    if (!handle) {
        const char* reason = ::dlerror();
        QKLog::logAlways(true).logWithFormat(u"Plugin bundle %@ cannot be loaded: %s"_s, folder, reason);
        return std::nullopt;
    }

    // The name was absent before dlopen, so finding it now shows that the load registered it. When
    // it is still absent, the object stays loaded but gets no map entry; another attempt repeats
    // the checks, and dlopen returns the same object without running its initialisers again.
    if (!velmor::ClassRegistry::shared().contains(principalClassName)) {
        QKLog::logAlways(true).logWithFormat(u"Plugin bundle %@: its principal class %@ does not exist - not loaded"_s, folder,
                                             principalClassName);
        if (refusal)
            *refusal = Refusal::PrincipalClassMissing;
        return std::nullopt;
    }

    LoadedBundle loaded{bundle, principalClassName};
    loadedBundles().emplace(folder, loaded);
    return loaded;
}

std::shared_ptr<QKVelmorPlugin> QKTelephonyPluginLoader::instantiatePlugin(const LoadedBundle& loaded)
{
    try {
        // The cast gives null for a null object as well as for one of an unrelated class, so both
        // end in the same message. Each call makes a new object, even for a bundle loaded before.
        const auto plugin = std::dynamic_pointer_cast<QKVelmorPlugin>(velmor::ClassRegistry::shared().create(loaded.principalClassName));
        if (!plugin) {
            QKLog::logAlways(true).logWithFormat(u"Plugin class %@ is no telephony plugin class"_s, loaded.principalClassName);
            return nullptr;
        }
        if (!plugin->initWithBundle(loaded.bundle)) {
            QKLog::logAlways(true).logWithFormat(u"Plugin class %@ could not be initialized"_s, loaded.principalClassName);
            return nullptr;
        }
        return plugin;
    } catch (abi::__forced_unwind&) {
        // On glibc, thread cancellation and pthread_exit() unwind the stack with this exception.
        // It must be rethrown, because swallowing it in the handler below would abort the process.
        throw;
    } catch (...) {
        const velmor::Exception e = velmor::currentException();
        QKLog::logAlways(true).logWithFormat(u"Plugin class %@ does not support the initWithBundle: API. Caught exception: %@ / %@"_s,
                                             loaded.principalClassName, e.name(), e.reason());
        return nullptr;
    }
}

std::shared_ptr<QKVelmorPlugin> QKTelephonyPluginLoader::loadPlugin(const QString& bundlePath)
{
    // Null stands for a refused bundle and for a failed instantiation alike; the cause is only in
    // the log. Callers that need the refusal reason call loadBundle() themselves.
    const std::optional<LoadedBundle> loaded = loadBundle(bundlePath);
    return loaded ? instantiatePlugin(*loaded) : nullptr;
}
