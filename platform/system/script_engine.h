#pragma once

// Script engine: one function of a JavaScript file run with text arguments, on QJSEngine.
//
// Each run gets a fresh engine, so nothing a script leaves behind reaches the next run.
// The script sees the language itself and exactly two functions of the host:
//   run(program, [arguments])  starts a program detached, with an argument list and no
//                              shell; answers whether it started
//   openUrl(url)               opens a URL with the desktop's default handler
// A run that lasts longer than its time limit is interrupted.
//
// The caller owns the host; the engine owns nothing beyond one run. Runs on the calling
// thread; a watchdog thread only interrupts the engine.

#include "system/export.h"

#include <QString>
#include <QStringList>

#include <chrono>

namespace velmor {

// What a script may ask of the program.
class ScriptHost {
public:
    ScriptHost() = default;
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;
    virtual ~ScriptHost() = default;

    virtual bool run(const QString& program, const QStringList& arguments) = 0;
    virtual bool openUrl(const QString& url) = 0;
};

struct ScriptRun {
    enum class Status {
        Completed,      // the function returned
        NotLoaded,      // the file does not parse, or its top level threw
        NoSuchFunction, // the file has no function of that name
        Failed,         // the function threw
        TimedOut,       // the run was interrupted at its time limit
    };
    Status status = Status::Completed;
    QString message; // the error, for the log
};

// Evaluates `source` (read from `fileName`, which error messages name), then calls its
// global function `function` with `arguments`, all within `limit`.
VELMOR_SYSTEM_EXPORT ScriptRun runScriptFunction(const QString& source, const QString& fileName,
                                                 const QString& function, const QStringList& arguments,
                                                 ScriptHost& host, std::chrono::milliseconds limit);

} // namespace velmor
