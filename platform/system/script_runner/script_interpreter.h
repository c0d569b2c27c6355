#pragma once

// The script runner's engine: one global function of a JavaScript file called with text
// arguments in a fresh QJSEngine. The script sees the language itself and two functions
// that call the host:
//   run(program, [arguments])  answers whether the program started
//   openUrl(url)               answers whether the URL was handed on
// Limits of time and memory are not kept here: the runner's process is bounded as a whole.

#include <QString>
#include <QStringList>

namespace velmor {

class InterpreterHost {
public:
    InterpreterHost() = default;
    InterpreterHost(const InterpreterHost&) = delete;
    InterpreterHost& operator=(const InterpreterHost&) = delete;
    virtual ~InterpreterHost() = default;

    virtual bool run(const QString& program, const QStringList& arguments) = 0;
    virtual bool openUrl(const QString& url) = 0;
};

struct InterpreterOutcome {
    const char* status; // a status name of the runner's protocol (system/script_protocol.h)
    QString message;    // the error, for the log
};

// Evaluates `source` (read from `fileName`, which error messages name), then calls its
// global function `function` with `arguments`.
InterpreterOutcome interpretScriptFunction(const QString& source, const QString& fileName, const QString& function,
                                           const QStringList& arguments, InterpreterHost& host);

} // namespace velmor
