#pragma once

// What the dial window reads from the rest of the program. The standard environment uses
// the connection manager, the call tracker, the preferences manager, Qt's alerts and the
// desktop's beep; tests hand in their own.

#include <QString>

#include <functional>
#include <memory>

class PreferencesManager;
class QKTelephonyConnection;

namespace velmor {
class Alerts;
class Scheduler;
} // namespace velmor

struct DialWindowEnvironment {
    // The connection that calls are placed on; null when none is chosen.
    std::function<std::shared_ptr<QKTelephonyConnection>()> defaultConnection;
    // Tells the call tracker that a number was dialled.
    std::function<void(const QString& number)> noteCallForNumber;
    // Where the call history is stored.
    std::shared_ptr<PreferencesManager> preferencesManager;
    // Null: alerts attached to the dial window.
    std::shared_ptr<velmor::Alerts> alerts;
    std::function<void()> beep;
    // The delay before a moved window's frame is stored; null: the main thread's scheduler.
    velmor::Scheduler* scheduler = nullptr;

    // The environment of the running program; null when the preferences manager cannot be had.
    static std::shared_ptr<DialWindowEnvironment> standard();
};
