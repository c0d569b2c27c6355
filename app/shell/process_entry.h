#pragma once

// The program's entry, step by step. main() calls applicationMain(); the steps are open to
// the tests one by one.

#include "core/alerts.h"

#include "core/bundle.h"
#include "core/value.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Exit statuses: a normal quit, and a start that could not go on (broken installation,
// unsupported system, an exception that escaped).
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 1;

// The whole run: display check, fault handlers, log file, checks, main interface, event loop.
int applicationMain(int argc, char** argv);

// What main does with an exception that escaped the run; call it only inside a catch block.
// Logs the exception and writes it to standard output; for one of the system's own, the
// call stack where it was raised follows in the log. Returns the exit status.
int reportExceptionEscapingMain();

// Whether a display can be reached: DISPLAY or WAYLAND_DISPLAY is set, or an explicit Qt
// platform plug-in is asked for (QT_QPA_PLATFORM, as offscreen runs do). Otherwise
// `reason` tells the user why the program cannot start.
bool displayIsAvailable(QString* reason);

// The log-file clean-up's limits from the settings: files older than `cutoff`, and all
// but the newest `keepCount`.
struct LogCleanupLimits {
    velmor::Date cutoff;
    std::uint64_t keepCount = 5;
};
LogCleanupLimits logCleanupLimits(velmor::Date now, std::int64_t maxDaysToKeep, std::int64_t maxCountToKeep);

// Opens the run's log file, registers the trace keys that are on from the start and writes
// the start-up report.
void prepareLogging();
// Removes the old log files by the settings' limits; the files of runs that still go on
// stay. Only once this copy is sure to run (another copy may be writing its log).
void cleanUpLogFolder();

// A bundle without an identifier is a broken installation: one log line and a critical
// alert; false then. Waits until the alert is closed.
bool checkBundleIdentifier(const velmor::Bundle& bundle, velmor::Alerts& alerts);

// An unsupported system: a log line and the same alert twice, one after the other; false
// then. Waits until both are closed.
bool checkSupportedSystem(velmor::Alerts& alerts);

// A start that brings a call request: a URL of a dialling scheme, or --dial-selection.
struct CallRequestArguments {
    bool dialSelection = false;
    QString url;
};
// The call request among the program's arguments (the program's name first), if any.
std::optional<CallRequestArguments> callRequestArguments(const QStringList& arguments);
// Hands the request to the running instance on the session bus; false when none took it,
// and this start goes on to serve it itself.
bool handOverCallRequest(const CallRequestArguments& request);
// Asks the running instance to show its dial window; false when none of this user's
// answered, and this start goes on.
bool handOverToRunningInstance();
