#pragma once

// The running system's version facts, as one dictionary under the keys the application
// reads from it:
//   ProductName                the distribution's name (os-release NAME)
//   ProductUserVisibleVersion  the distribution's version (os-release VERSION_ID, else VERSION)
//   ProductVersion             the kernel release's leading dotted number ("6.1.0")
//   ProductBuildVersion        the whole kernel release ("6.1.0-18-amd64")
// The os-release file is /etc/os-release, else /usr/lib/os-release; the kernel release
// is uname's. A key is absent when its source is missing or empty.

#include "foundation/export.h"

#include "core/value.h"

#include <QString>

#include <optional>

namespace QKFoundation {

// Read afresh on every call; any thread.
QKFOUNDATION_EXPORT velmor::Dictionary systemVersionDictionary();

// Replaces the sources for tests: the os-release file to read and the kernel release to
// use (std::nullopt: the system's own). Both back to the system's with no arguments.
QKFOUNDATION_EXPORT void setSystemVersionSourcesForTesting(std::optional<QString> osReleaseFile = std::nullopt,
                                                           std::optional<QString> kernelRelease = std::nullopt);

} // namespace QKFoundation
