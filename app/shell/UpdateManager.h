#pragma once

// The application's side of the program's updates. The package manager updates the
// program, so there is no update back end: the manager only offers the hooks that start-up
// runs, and the delegate only exists. Both grow with the update check's own settings.

#include "core/object.h"

#include <QString>

#include <memory>

// Records that the user was asked about sending the system profile with update checks,
// and that the program has been started before. (The interval of automatic checks is
// kUpdateCheckIntervalKey of the built-in defaults.)
inline const QString kUpdateAskedAboutSystemProfileKey = QStringLiteral("UpdateAskedAboutSystemProfile");
inline const QString kUpdateHasLaunchedBeforeKey = QStringLiteral("UpdateHasLaunchedBefore");

class UpdaterDelegate : public velmor::Object {};

class UpdateManager : public velmor::Object {
public:
    static std::shared_ptr<UpdateManager> sharedInstance();

    // Runs at the end of launch; nothing to do without an update back end.
    virtual void performUpdateTasksAfterApplicationDidFinishLaunching();
};
