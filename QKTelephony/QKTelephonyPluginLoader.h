#pragma once

#include "QKTelephony/export.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QKVelmorPlugin;

namespace velmor {
class Bundle;
}

// Loads telephony plug-in bundles: folders "<Name>.velmorconnection" holding an Info.plist,
// the shared object that CFBundleExecutable names and Resources/.
//
// A bundle is refused, with a log line and nothing of it run, when its Info.plist does
// not carry the contract version this framework implements (QKPluginContractVersion),
// when it names no executable inside the bundle, or when the bundle folder or its shared
// object is not owned by root or the user or is writable by others. Otherwise its shared
// object is loaded with dlopen(RTLD_NOW | RTLD_LOCAL), which registers its classes, and
// is never unloaded. The principal class (NSPrincipalClass) must then be registered and
// derive from QKVelmorPlugin.
//
// Loading the same bundle folder again gives the result of the first load. A bundle whose
// principal class name is already registered by another shared object is refused, so a
// plug-in never runs on a namesake's class. All operations run on the main thread.
class QKTELEPHONY_EXPORT QKTelephonyPluginLoader {
public:
    // The contract version of this framework; a bundle must carry it under
    // contractVersionKey in its Info.plist.
    static constexpr std::int64_t contractVersion = 1;
    static const QString contractVersionKey; // "QKPluginContractVersion"
    static const QString bundleExtension;    // "velmorconnection"

    struct LoadedBundle {
        std::shared_ptr<velmor::Bundle> bundle;
        QString principalClassName;
    };

    // Why a bundle was refused, for callers that report the cases apart.
    enum class Refusal {
        // The bundle names no principal class, or its code was loaded without registering
        // the class that it names.
        PrincipalClassMissing,
        // Any other reason: unreadable, wrong contract version, no executable, untrusted,
        // not loadable, or a namesake class loaded already.
        Other,
    };

    // Checks and loads the bundle at `bundlePath`; std::nullopt (logged) when refused, with
    // the reason in `*refusal` when given.
    static std::optional<LoadedBundle> loadBundle(const QString& bundlePath, Refusal* refusal = nullptr);

    // A new plug-in object of the bundle's principal class, initialised with
    // initWithBundle(). Exceptions from the plug-in's code are caught and logged; null
    // then, and when the class is no plug-in class or its initialiser fails.
    static std::shared_ptr<QKVelmorPlugin> instantiatePlugin(const LoadedBundle& loaded);

    // loadBundle() and instantiatePlugin(): the plug-in object of one bundle.
    static std::shared_ptr<QKVelmorPlugin> loadPlugin(const QString& bundlePath);
};
