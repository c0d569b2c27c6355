#pragma once

// Script engine: one function of a JavaScript file run with text arguments, on QJSEngine.
//
// Each run gets a fresh engine, so nothing a script leaves behind reaches the next run.
// The script sees the language itself and exactly two functions of the host:
//   run(program, [arguments])  starts a program detached, with an argument list and no
//                              shell; answers whether it started
//   openUrl(url)               opens a URL with the desktop's default handler
// A run is interrupted when it lasts longer than its time limit, when the process's
// resident memory has grown by more than its memory bound since the run began, or when
// its caller cancels it. QJSEngine (Qt 6.4) offers no heap limit of its own, so the bound
// is a measure taken every few milliseconds: one call of a built-in function that
// allocates at once can pass it by what that call allocates.
//
// The caller owns the host; the engine owns nothing beyond one run. Runs on the calling
// thread (any thread; the engine lives and dies there) and calls the host there; a
// watchdog thread only measures and interrupts the engine.

#include "system/export.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>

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
        OutOfMemory,    // the run was interrupted at its memory bound
        Cancelled,      // the caller cancelled the run
    };
    Status status = Status::Completed;
    QString message; // the error, for the log
};

struct ScriptLimits {
    std::chrono::milliseconds time{10000};
    std::int64_t memoryBytes = std::int64_t{256} << 20; // growth of the resident memory
};

// Evaluates `source` (read from `fileName`, which error messages name), then calls its
// global function `function` with `arguments`, all within `limits`. Setting `*cancel`
// (when given) interrupts the run within a few milliseconds.
VELMOR_SYSTEM_EXPORT ScriptRun runScriptFunction(const QString& source, const QString& fileName, const QString& function,
                                                 const QStringList& arguments, ScriptHost& host, const ScriptLimits& limits,
                                                 const std::atomic<bool>* cancel = nullptr);

} // namespace velmor
