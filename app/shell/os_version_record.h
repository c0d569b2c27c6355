#pragma once

// The highest operating-system version the program has run on, kept in the setting
// `HighestOsVersion`: stored on the first run, raised (with a line saying whether the
// major or only the minor version went up) when the system was updated, and left alone
// after a downgrade.

#include "core/user_defaults.h"

#include <QString>

#include <functional>

void recordOperatingSystemVersion(velmor::UserDefaults& defaults, const QString& runningVersion,
                                  const std::function<void(const QString& line)>& log);
