#pragma once

// Where the application delegate hands the call-script handler calls: one handler of one
// script file with its text parameters. QKAppleScriptLauncher is the one of the program.
// Main thread only.

#include <QString>
#include <QStringList>

class CallScriptLauncher {
public:
    CallScriptLauncher() = default;
    CallScriptLauncher(const CallScriptLauncher&) = delete;
    CallScriptLauncher& operator=(const CallScriptLauncher&) = delete;
    virtual ~CallScriptLauncher() = default;

    // Runs the handler `handler` of the script at `path` with `arguments`, after the
    // handler calls requested before it. Returns at once: the handler runs off the main
    // thread, which goes on meanwhile.
    virtual void callScriptWithURL(const QString& path, const QString& handler, const QStringList& arguments) = 0;
};
