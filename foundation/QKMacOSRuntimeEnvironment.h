#pragma once

// QKMacOSRuntimeEnvironment: the running system's version and the processor family.
//
// The system-version dictionary comes from QKFoundation::systemVersionDictionary():
// the distribution's name and version from os-release, the version numbers from the
// kernel release. It is read once, on first use (safe against a first use on two
// threads), and kept for the run; the user-visible facts are read afresh on each call.
//
// The release tests (isSierraOrLater ... isBigSurOrLater) all answer one question here:
// does the kernel meet the program's supported minimum, 4.19? A system whose version
// cannot be read counts as 0.0.0 and fails them.

#include "foundation/export.h"

#include "core/value.h"

#include <QString>

#include <cstdint>

class QKFOUNDATION_EXPORT QKMacOSRuntimeEnvironment {
public:
    QKMacOSRuntimeEnvironment() = delete;

    // A copy of the dictionary read at set-up.
    static velmor::Dictionary systemVersionPlist();
    static std::uint64_t osVersionMajor();
    static std::uint64_t osVersionMinor();
    static std::uint64_t osVersionPatch();

    static bool isSierraOrLater();
    static bool isHighSierraOrLater();
    static bool isMojaveOrLater();
    static bool isCatalinaOrLater();
    static bool isBigSurOrLater();

    // By the architecture the library was built for; isPowerPC is always false.
    static bool isARM();
    static bool isIntel();
    static bool isPowerPC();
    // "ARM" or "Intel", localized; another architecture's own name.
    static QString localizedProcessorArchitecture();

    // The distribution's version, name and the kernel release; when missing or empty the
    // localized "unknown version", "unknown OS" or "unknown build".
    static QString userVisibleMacOSVersion();
    static QString userVisibleMacOSName();
    static QString userVisibleMacOSBuild();

    // Forgets the set-up, so the next use reads the system version again (for tests).
    static void resetForTesting();
};
