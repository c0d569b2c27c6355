#pragma once

// QKLogInfo: the report at the top of each run's log, written when any trace key is on:
// the application's name, version and localization, the operating system, the hardware,
// and every trace key and feature switch in force with the command that undoes it.
//
// The information operations return dictionaries of strings; an entry is absent when
// its source is missing:
//   application  appIdentifier, shortApplicationName, appLocalization,
//                shortVersionString, versionString
//   system       osVersion (the kernel's version number), osBuild (the kernel release),
//                osNameInternal (os-release NAME), osName (that name, else "Linux")
//   hardware     model (DMI product name), nCores (processors online),
//                ramMB (physical memory in MiB, rounded down)
// They keep no state and may be called from any thread; the report is written once at
// start, through QKLog, with the gate on and no caller.

#include "foundation/export.h"

#include "core/value.h"

#include <QString>

#include <optional>

class QKFOUNDATION_EXPORT QKLogInfo {
public:
    QKLogInfo() = delete;

    // Logs what the main bundle's Info.plist lacks.
    static velmor::Dictionary getAppInformation();
    // "name short-version vversion", with what is known.
    static QString appInfoString();
    static velmor::Dictionary getSystemInformation();
    // "name version (build)", with what is known.
    static QString osInfoString();
    // "name version"; std::nullopt when neither is known.
    static std::optional<QString> osNameAndVersionString();
    static std::optional<QString> osVersionString();
    static velmor::Dictionary getHardwareInformation();
    // "[model; n processor cores; m MB RAM]", with what is known; std::nullopt for nothing.
    static std::optional<QString> hardwareInfoString();

    static void logAppAndSystemInformation();
    static void logTracelogAndFeatureRelatedUserDefaults();
    // The whole report; nothing at all while every trace key is off. What the Info.plist
    // lacks is named once per report. Each switch comes with how to undo it: the argument
    // to leave out, or the key to change in the settings file (named by its path).
    static void standardStartupLog();
};
