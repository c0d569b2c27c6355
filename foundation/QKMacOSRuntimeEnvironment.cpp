/*
 * Reads the system version once, splits it into three numbers and answers the version questions
 * from that stored copy. The first question does the reading under a mutex, and each one receives
 * its own copy of the result. The user-visible texts go past the stored copy and ask for the
 * dictionary again, so they can differ from it if the source changes. The processor answers are
 * fixed when the library is built.
 */
#include "foundation/QKMacOSRuntimeEnvironment.h"

#include "foundation/foundation_bundle.h"
#include "foundation/system_version.h"

#include <QSysInfo>

#include <mutex>
#include <optional>

namespace {

// The zeros stand for a version that could not be read, and they make the minimum test fail.
struct Environment {
    velmor::Dictionary systemVersion;
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
};

// The program's supported minimum kernel.
constexpr std::uint64_t kMinimumMajor = 4;
constexpr std::uint64_t kMinimumMinor = 19;

// A static inside a function is built on first use, so the mutex is ready even when a static
// object of another file asks for the version before main().
std::mutex& environmentMutex()
{
    static std::mutex m;
    return m;
}

std::optional<Environment>& storedEnvironment()
{
    static std::optional<Environment> e;
    return e;
}

// A version component's value: its leading integer, a negative one counting as 0.
std::uint64_t componentValue(const QString& component)
{
    const qint64 value = velmor::Value(component).longLongValue();
    return value < 0 ? 0 : std::uint64_t(value);
}

Environment readEnvironment()
{
    Environment e;
    e.systemVersion = QKFoundation::systemVersionDictionary();
    const velmor::Value version = e.systemVersion.value(QStringLiteral("ProductVersion"));
    if (!version.isString() || version.string().isEmpty())
        return e;
    // "6.1.0" gives 6, 1 and 0; "5.15" gives 5, 15 and 0, as a missing component counts as 0.
    // Components after the third are ignored.
    const QStringList parts = version.string().split(u'.');
    e.major = componentValue(parts.value(0));
    e.minor = parts.size() > 1 ? componentValue(parts[1]) : 0;
    e.patch = parts.size() > 2 ? componentValue(parts[2]) : 0;
    return e;
}

Environment environment()
{
    // The lock is held during the reading, so a second thread waits for the result instead of
    // reading too. The mutex is not recursive: readEnvironment() must not call back into
    // environment(). Returning a copy lets callers use the result after the lock is released.
    std::lock_guard lock(environmentMutex());
    std::optional<Environment>& stored = storedEnvironment();
    if (!stored)
        stored = readEnvironment();
    return *stored;
}

bool meetsSupportedMinimum()
{
    const Environment e = environment();
    // The minor number matters only when the major one is equal: 4.19 and 5.0 pass, 4.18 does not.
    return e.major > kMinimumMajor || (e.major == kMinimumMajor && e.minor >= kMinimumMinor);
}

QString userVisibleFact(const QString& key, const QString& unknownText)
{
    const velmor::Value value = QKFoundation::systemVersionDictionary().value(key);
    if (value.isString() && !value.string().isEmpty())
        return value.string();
    // The English text is passed both as the first argument and as the second, so changing its
    // wording changes what is looked up as well.
    return QKFoundation::foundationLocalizedString(unknownText, unknownText);
}

} // namespace

velmor::Dictionary QKMacOSRuntimeEnvironment::systemVersionPlist()
{
    return environment().systemVersion;
}

std::uint64_t QKMacOSRuntimeEnvironment::osVersionMajor()
{
    return environment().major;
}

std::uint64_t QKMacOSRuntimeEnvironment::osVersionMinor()
{
    return environment().minor;
}

std::uint64_t QKMacOSRuntimeEnvironment::osVersionPatch()
{
    return environment().patch;
}

bool QKMacOSRuntimeEnvironment::isSierraOrLater()
{
    return meetsSupportedMinimum();
}

bool QKMacOSRuntimeEnvironment::isHighSierraOrLater()
{
    return meetsSupportedMinimum();
}

bool QKMacOSRuntimeEnvironment::isMojaveOrLater()
{
    return meetsSupportedMinimum();
}

bool QKMacOSRuntimeEnvironment::isCatalinaOrLater()
{
    return meetsSupportedMinimum();
}

bool QKMacOSRuntimeEnvironment::isBigSurOrLater()
{
    return meetsSupportedMinimum();
}

bool QKMacOSRuntimeEnvironment::isARM()
{
#if defined(__aarch64__) || defined(__arm__)
    return true;
#else
    return false;
#endif
}

bool QKMacOSRuntimeEnvironment::isIntel()
{
#if defined(__x86_64__) || defined(__i386__)
    return true;
#else
    return false;
#endif
}

bool QKMacOSRuntimeEnvironment::isPowerPC()
{
    return false;
}

QString QKMacOSRuntimeEnvironment::localizedProcessorArchitecture()
{
    if (isARM())
        return QKFoundation::foundationLocalizedString(QStringLiteral("ARM"), QStringLiteral("ARM"));
    if (isIntel())
        return QKFoundation::foundationLocalizedString(QStringLiteral("Intel"), QStringLiteral("Intel"));
    // This names the architecture of the build, in keeping with isARM() and isIntel(), and not the
    // one of the running kernel.
    return QSysInfo::buildCpuArchitecture();
}

QString QKMacOSRuntimeEnvironment::userVisibleMacOSVersion()
{
    return userVisibleFact(QStringLiteral("ProductUserVisibleVersion"), QStringLiteral("unknown version"));
}

QString QKMacOSRuntimeEnvironment::userVisibleMacOSName()
{
    return userVisibleFact(QStringLiteral("ProductName"), QStringLiteral("unknown OS"));
}

QString QKMacOSRuntimeEnvironment::userVisibleMacOSBuild()
{
    return userVisibleFact(QStringLiteral("ProductBuildVersion"), QStringLiteral("unknown build"));
}

void QKMacOSRuntimeEnvironment::resetForTesting()
{
    // Takes the same lock as the reading, so the stored value cannot vanish while another thread
    // copies it.
    std::lock_guard lock(environmentMutex());
    storedEnvironment().reset();
}
