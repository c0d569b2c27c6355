/*
 * Compares the running version with the stored one and moves the record only upwards. A first run
 * stores its version without a log line, and an equal or lower version returns before anything is
 * written.
 */
#include "shell/os_version_record.h"
#include "shell/settings_keys.h"

#include "foundation/QKVersionComparator.h"

#include "core/format.h"

using namespace velmor::settings;

void recordOperatingSystemVersion(velmor::UserDefaults& defaults, const QString& runningVersion,
                                  const std::function<void(const QString& line)>& log)
{
    const QString key = HighestOsVersion;
    const std::optional<QString> stored = defaults.stringForKey(key);
    if (!stored) {
        defaults.setObject(key, velmor::Value(runningVersion));
        return;
    }
    if (QKVersionComparator::compareVersion(runningVersion, *stored) <= 0)
        return;
    // Equal and lower versions have left already, so a major part that did not rise means a minor
    // update.
    if (QKVersionComparator::compareMajorVersion(runningVersion, *stored) > 0)
        log(velmor::format(u"Major OS version update: %@ --> %@", *stored, runningVersion));
    else
        log(velmor::format(u"Minor OS version update: %@ --> %@", *stored, runningVersion));
    defaults.setObject(key, velmor::Value(runningVersion));
}
