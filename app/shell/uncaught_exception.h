#pragma once

// The last word on an exception that nothing caught: the process's terminate handler logs
// "Caught <name>: <reason>" and the call stack, then the process ends as it would have.

// Installs uncaughtExceptionHandler as the terminate handler; from any thread.
void installUncaughtExceptionLogging();

// The terminate handler itself.
[[noreturn]] void uncaughtExceptionHandler();
