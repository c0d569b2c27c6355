#pragma once

// Script engine: one function of a JavaScript file run with text arguments, on QJSEngine,
// in a child process of its own (velmor-script-runner, beside the program's executable).
//
// Each run gets a fresh process, so nothing a script leaves behind reaches the next run,
// and nothing it allocates is the program's. The script sees the language itself and
// exactly two functions of the host:
//   run(program, [arguments])  starts a program detached, with an argument list and no
//                              shell; answers whether it started
//   openUrl(url)               opens a URL with the desktop's default handler; past the
//                              run's allowance of URLs it opens nothing and answers false
// The child asks, the calling thread calls the host and answers. The child's address space
// is bounded (what the runner needs for itself plus the memory bound), so an allocation
// past the bound fails inside the child, even within one call of a built-in function; the
// child is killed at the time limit or when the caller cancels the run. In a build with
// AddressSanitizer, which reserves far more address space than any bound, the child's
// resident memory and allocations are capped by the sanitizer instead.
//
// The caller owns the host; the engine owns nothing beyond one run. Runs on the calling
// thread (any thread, no event loop needed) and calls the host there.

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
        TimedOut,       // the run was stopped at its time limit
        OutOfMemory,    // the run ended at its memory bound
        Cancelled,      // the caller cancelled the run
    };
    Status status = Status::Completed;
    QString message;     // the error, for the log
    int droppedUrls = 0; // openUrl() calls past the run's allowance, not handed to the host
};

struct ScriptLimits {
    std::chrono::milliseconds time{10000};
    std::int64_t memoryBytes = std::int64_t{256} << 20; // what the script may allocate
    int openedUrls = 5;                                 // openUrl() calls handed to the host
};

// Evaluates `source` (read from `fileName`, which error messages name), then calls its
// global function `function` with `arguments`, all within `limits`. Setting `*cancel`
// (when given) ends the run within a few milliseconds. A runner that cannot start, or
// that ends without an outcome other than at the memory bound, makes the run Failed.
VELMOR_SYSTEM_EXPORT ScriptRun runScriptFunction(const QString& source, const QString& fileName, const QString& function,
                                                 const QStringList& arguments, ScriptHost& host, const ScriptLimits& limits,
                                                 const std::atomic<bool>* cancel = nullptr);

// The runner's executable: by default velmor-script-runner in the main bundle's folder.
// Setting an empty path brings back the default. Safe from any thread.
VELMOR_SYSTEM_EXPORT QString scriptRunnerPath();
VELMOR_SYSTEM_EXPORT void setScriptRunnerPath(const QString& path);

} // namespace velmor
