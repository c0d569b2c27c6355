#pragma once

// Settings of one test case alone.
//
// The suites share one private home per process, so a settings domain that an earlier case
// wrote is still on disk when the next case (or the next repetition of the suite, under
// --gtest_repeat) opens a domain of the same name.

#include "core/user_defaults.h"

#include <QFile>
#include <QString>

namespace velmor::test {

// Replaces the standard settings with an empty domain named `domain`. The settings being
// replaced are written first (as at any reset), then the domain's file is removed, so nothing
// an earlier case stored is read back.
inline void useFreshStandardDefaults(const QString& domain)
{
    UserDefaults::resetStandardForTesting(domain);
    QFile::remove(UserDefaults::standard().persistentDomainPath());
    UserDefaults::resetStandardForTesting(domain); // the replaced instance had loaded nothing
}

} // namespace velmor::test
