#pragma once

// What the application delegate asks of the application object (QKApplication in the
// program, a fake in tests). Main thread only.

class ApplicationObject {
public:
    ApplicationObject() = default;
    ApplicationObject(const ApplicationObject&) = delete;
    ApplicationObject& operator=(const ApplicationObject&) = delete;
    virtual ~ApplicationObject() = default;

    // Runs the quit steps once and ends the event loop (at once when it is not running yet).
    virtual void terminate() = 0;
    // Removes the registration for the system's sleep and wake; a second call does nothing.
    virtual void deregisterSystemSleepAndWakeupNotifications() = 0;
    // Brings the application's windows forward; `ignoringOtherApps` takes the focus too.
    virtual void activateIgnoringOtherApps(bool ignoringOtherApps) = 0;
    virtual bool isActive() const = 0;
};
