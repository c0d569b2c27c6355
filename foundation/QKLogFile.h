#pragma once

// QKLogFile: the per-run log file and the clean-up of old log files.
//
// At start the application re-opens the process's standard error (descriptor 2) on a
// new file in its log folder, so every QKLog line and anything else written to standard
// error lands there; then it prunes the folder's older log files of the same program,
// first by age and then by count.
//
// The log folder is the application's "Logs" folder below the user's state folder
// ($XDG_STATE_HOME). Where that folder cannot be used, the log goes to a per-user folder
// below $XDG_RUNTIME_DIR (else to a private folder in the home); never to a shared
// folder such as /tmp. Folders created for the log are 0700, log files are created 0600.
//
// A log file's name is the process name, the start time ("yyyyMMdd-HHmm", local time)
// and the process identifier, joined by dots, with ".log": "Velmor.20240131-0915.4711.log".
// When that name is taken in the folder, a counter goes in before ".log"
// ("Velmor.20240131-0915.4711.1.log", up to 999).
//
// Both clean-ups consider only entries named: the process name, then nothing but digits,
// dots and hyphens, then ".log". The running program's own log file is never removed,
// nor the file of another run that still goes on (the process its name gives is alive).
//
// All operations run on the caller's thread; re-opening standard error affects every
// thread of the process at once.

#include "foundation/export.h"

#include "core/value.h"

#include <QString>

#include <cstdint>

class QKFOUNDATION_EXPORT QKLogFile {
public:
    QKLogFile() = delete;

    // The folder the log files go to (not created here).
    static QString standardLogFolder();
    // A new log file name (no folder) that names no existing entry of `folder`; with a
    // null or empty folder the plain name. When the plain name and all 999 numbered
    // names are taken, the plain name.
    static QString standardNewLogFileNameForLoggingToFolder(const QString& folder);
    // standardLogFolder() joined with a new file name for it.
    static QString standardLogFilePath();

    // Re-opens standard error on the file at `path`, appending. A relative path is taken
    // below standardLogFolder(); links are resolved. An existing entry must be a writable
    // regular file; a missing file is created (0600), with its missing folders (0700)
    // when `createFolder` is set. Returns false, logging why, when the file cannot be
    // used or standard error cannot be re-opened; standard error then stays as it was.
    // A second call re-opens standard error on the new file; clearLogFilePath() still
    // gives back the standard error that the process had before the first call.
    static bool setLogFilePath(const QString& path, bool createFolder);
    // The re-opening step of setLogFilePath() on `path` as given: remembers the standard
    // error of the process before the first re-opening, then points descriptor 2 at the
    // file (created 0600 when missing; a symbolic link in the last component is refused).
    // Returns false and changes nothing when the file cannot be opened.
    static bool setOptionalLogFilePath(const QString& path);
    // Gives standard error back to what it was before the first re-opening.
    static void clearLogFilePath();

    // Removes the log files of `folder` (not of its sub-folders) whose modification date
    // (links followed) lies strictly before `date`. Each removal is logged.
    static void removeLogfilesOlderThan(velmor::Date date, const QString& folder);
    // Keeps the `count` newest log files of `folder` and removes the others, oldest
    // first by modification date (then by name). Each removal is logged.
    static void removeOldLogfilesFromFolder(const QString& folder, std::uint64_t count);
};
