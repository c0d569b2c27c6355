#pragma once

// Which programs run in the user's session, told by the names they own on the session
// bus: a program that wants to be found claims a well-known name for its lifetime, and
// another process asks whether that name has an owner.
//
// With no session bus nothing can be told: every question answers "not running", a claim
// fails, and one line says so the first time (through the core's log sink).
//
// Threading: use one object from the thread that made it. Ownership: the caller owns the
// object; a name it claimed stays claimed until the object goes or the process ends.

#include "system/export.h"

#include <QString>

#include <memory>

namespace velmor {

class VELMOR_SYSTEM_EXPORT RunningInstances {
public:
    enum class Claim {
        Claimed,        // this process owns the name now (also when it already did)
        OwnedElsewhere, // another process owns it; this one is not queued for it
        Unavailable,    // no session bus, or the bus refused the name
    };

    RunningInstances() = default;
    RunningInstances(const RunningInstances&) = delete;
    RunningInstances& operator=(const RunningInstances&) = delete;
    virtual ~RunningInstances();

    // Claims `busName` for this process, unless another process owns it.
    virtual Claim claim(const QString& busName) = 0;
    // True when a process other than this one owns `busName`.
    virtual bool isOwnedByAnotherProcess(const QString& busName) = 0;

    // The bus name that stands for a bundle identifier such as "com.example.Velmor-Pro":
    // the identifier where it is a valid bus name; otherwise every character a bus name
    // cannot hold becomes "_", an element that starts with a digit gets a leading "_", and
    // a one-element identifier gets the element "app" in front.
    static QString busNameForIdentifier(const QString& bundleIdentifier);

    // Names on the session bus (DBUS_SESSION_BUS_ADDRESS), connected on first use.
    static std::unique_ptr<RunningInstances> createSessionBus();
};

} // namespace velmor
