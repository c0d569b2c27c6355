#pragma once

// The process's signal handling.
//
// Fatal signals (SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS,
// SIGALRM, SIGXCPU, SIGXFSZ) reach mySignalHandler on an alternate stack, so that a stack
// overflow is reported too. It writes "Caught SIG <n>" and the call stack to standard
// error (the log file) with write(2) alone, puts the default actions back and raises the
// signal again, so the process ends by it. SIGPIPE is ignored.
//
// SIGTERM, SIGINT and SIGHUP ask the program to quit: the handler only writes to a pipe,
// and the event loop calls the function given to watchTerminationRequests() on the main
// thread. A second request while the first is being handled ends the process at once.

#include <functional>

// Installs the handlers of the fatal signals and ignores SIGPIPE; the main thread, first
// thing in main.
void installFaultSignalHandlers();

// The fatal signals' handler.
void mySignalHandler(int signalNumber);

// Starts turning SIGTERM, SIGINT and SIGHUP into calls of `quit` from the event loop of the
// main thread (needs the application object). False when the pipe cannot be made.
bool watchTerminationRequests(std::function<void()> quit);
