#pragma once

// The program's commands on the session bus: other programs and the user's scripts place
// and end calls, read the last caller's number and the version, hand over a URL to dial,
// and ask for the selected text to be dialled.
//
//   object path  /org/velmor/Velmor
//   interface    org.velmor.Velmor.Calls (introspectable), as
//                resources/org.velmor.Velmor.Calls.xml declares it
//     MakeCall(s ToDestination)           HangUp()
//     GetLastCallersNumber() -> s number  GetVersion() -> s version
//     OpenURL(s url)                      DialSelection()
//     ShowDialWindow()
//
// Only processes of the same user are served: a call from another user's process is
// refused with org.freedesktop.DBus.Error.AccessDenied. No method takes a path or code.
// Every call is checked before anything runs: arguments that do not match the method's
// signature are answered with org.freedesktop.DBus.Error.InvalidArgs, and so is (logged) a
// destination longer than kMaxDestinationBytes or a URL longer than kMaxURLBytes in UTF-8.
//
// Ownership: the caller owns the ScriptingBus and the commands, which must outlive it; the
// program's bus name is claimed elsewhere (RunningInstances). Main thread only.

#include "system/export.h"

#include <QDBusConnection>
#include <QString>

#include <memory>
#include <optional>

class QObject;

namespace velmor {

inline const QString kScriptingObjectPath = QStringLiteral("/org/velmor/Velmor");
inline const QString kScriptingInterface = QStringLiteral("org.velmor.Velmor.Calls");
// The longest MakeCall destination and OpenURL URL served, in UTF-8 bytes.
inline constexpr qsizetype kMaxDestinationBytes = 1024;
inline constexpr qsizetype kMaxURLBytes = 8192;

// What the bus methods do; exceptions are caught and logged at the bus.
class ScriptingCommands {
public:
    ScriptingCommands() = default;
    ScriptingCommands(const ScriptingCommands&) = delete;
    ScriptingCommands& operator=(const ScriptingCommands&) = delete;
    virtual ~ScriptingCommands() = default;

    virtual void makeCall(const QString& destination) = 0;
    virtual void hangUp() = 0;
    virtual QString getLastCallersNumber() = 0;
    virtual QString getVersion() = 0;
    virtual void openURL(const QString& url) = 0;
    virtual void dialSelection() = 0;
    // Brings the program's main window back (a second start of the program asks so).
    virtual void showDialWindow() = 0;
};

class VELMOR_SYSTEM_EXPORT ScriptingBus {
public:
    ~ScriptingBus();

    // Serves `commands` on the session bus; null (logged) when there is none or the object
    // path is taken.
    static std::unique_ptr<ScriptingBus> publish(ScriptingCommands& commands);

    // Hands a URL, the request to dial the selection, or the request to show the main
    // window to the process that owns `busName`; false when none answered. Only a process
    // of this user is asked: a name owned by another user's process (a shared bus) is
    // taken as no owner at all, and so is a name without an owner (the bus is never asked
    // to start one). `bus` stands for the session bus in tests.
    static bool handOverURL(const QString& busName, const QString& url, const std::optional<QDBusConnection>& bus = std::nullopt);
    static bool handOverDialSelection(const QString& busName, const std::optional<QDBusConnection>& bus = std::nullopt);
    static bool handOverShowDialWindow(const QString& busName, const std::optional<QDBusConnection>& bus = std::nullopt);

private:
    explicit ScriptingBus(std::unique_ptr<QObject> object);
    std::unique_ptr<QObject> m_object; // the object the bus calls
};

} // namespace velmor
