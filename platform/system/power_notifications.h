#pragma once

// The system's sleep and wake, as messages to one callback, with the means to hold the
// sleep back while the program gets ready for it.
//
// The implementation on Linux is logind on the system bus: registering takes a "delay"
// sleep inhibitor (a descriptor that logind waits for before it suspends, up to its own
// limit) and listens to PrepareForSleep. logind asks no question before a sleep, so that
// implementation never sends CanSleep; it sends WillSleep when the machine is about to
// sleep and WillPowerOn then HasPoweredOn when it has woken.
//
// Threading: create, register, allow and deregister on the main thread; the callback runs
// there, from the event loop. Ownership: the caller owns the object; the object owns the
// inhibitor it holds and releases it when it goes. It does not own what the callback
// refers to: deregister (or destroy the object) before that goes away.

#include "system/export.h"

#include <QString>

#include <functional>
#include <memory>

namespace velmor {

enum class PowerMessage {
    CanSleep,     // a query: may the system sleep? Answer with allowPowerChange().
    WillSleep,    // the system goes to sleep; call allowPowerChange() once ready for it
    WillPowerOn,  // the system is waking up
    HasPoweredOn, // the system has woken up
};

class VELMOR_SYSTEM_EXPORT PowerNotifications {
public:
    using Callback = std::function<void(PowerMessage message)>;

    PowerNotifications() = default;
    PowerNotifications(const PowerNotifications&) = delete;
    PowerNotifications& operator=(const PowerNotifications&) = delete;
    virtual ~PowerNotifications();

    // Starts delivering the system's power messages to `callback` and holds the sleep
    // back until allowed. False when that cannot be done (no system bus, no power
    // service, already registered); lastError() then says why. The caller logs it.
    virtual bool registerForSystemPower(Callback callback) = 0;

    // The program is ready for the power change announced by CanSleep or WillSleep: the
    // hold on the sleep is released, and taken again once the system has woken, before
    // WillPowerOn is delivered. No effect when no sleep is pending.
    virtual void allowPowerChange() = 0;

    // Stops the messages and releases the hold. False when no registration was held
    // (never made, failed, or already removed); nothing is released twice.
    virtual bool deregister() = 0;

    virtual bool isRegistered() const = 0;
    // Why the last registration failed; empty after a successful one.
    virtual QString lastError() const = 0;

    // logind's sleep notifications on the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the
    // standard socket), read when registering.
    static std::unique_ptr<PowerNotifications> createLogind();
};

} // namespace velmor
