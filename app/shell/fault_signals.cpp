#include "shell/fault_signals.h"

#include <QCoreApplication>

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array kFatalSignals{SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS, SIGALRM, SIGXCPU, SIGXFSZ};
constexpr std::array kTerminationSignals{SIGTERM, SIGINT, SIGHUP};

// Room for the handler when the thread's own stack is used up.
alignas(16) char s_alternateStack[64 * 1024];

int s_terminationPipe[2] = {-1, -1};
std::atomic<bool> s_terminationRequested{false};

void writeAll(const char* text, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

// The decimal digits of a non-negative number, without the C library's formatting.
std::size_t formatDecimal(int value, char* buffer, std::size_t size)
{
    char digits[16];
    std::size_t count = 0;
    unsigned number = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0 && count < sizeof digits);
    std::size_t length = 0;
    while (count > 0 && length < size)
        buffer[length++] = digits[--count];
    return length;
}

void restoreDefaults()
{
    for (int signalNumber : kFatalSignals)
        ::signal(signalNumber, SIG_DFL);
}

void terminationHandler(int signalNumber)
{
    if (s_terminationRequested.exchange(true)) {
        // Asked again while quitting: end now, by the signal.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
        return;
    }
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(s_terminationPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

void mySignalHandler(int signalNumber)
{
    // Defaults first: a fault inside this handler then ends the process instead of looping.
    restoreDefaults();
    char line[48] = "Caught SIG ";
    std::size_t length = std::strlen(line);
    length += formatDecimal(signalNumber, line + length, sizeof line - length - 1);
    line[length++] = '\n';
    writeAll(line, length);
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    ::raise(signalNumber);
}

void installFaultSignalHandlers()
{
    // backtrace() loads its unwinder on first use; do that now, not inside a handler.
    void* warmUp[2];
    ::backtrace(warmUp, 2);

    stack_t stack{};
    stack.ss_sp = s_alternateStack;
    stack.ss_size = sizeof s_alternateStack;
    ::sigaltstack(&stack, nullptr);

    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = mySignalHandler;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kFatalSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

bool watchTerminationRequests(std::function<void()> quit)
{
    if (s_terminationPipe[0] < 0 && ::pipe2(s_terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // Lives for the run: the application object is its parent.
    auto* notifier = new QSocketNotifier(s_terminationPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)] {
        char bytes[16];
        while (::read(s_terminationPipe[0], bytes, sizeof bytes) > 0) {
        }
        quit();
    });
    struct sigaction action {};
    action.sa_handler = terminationHandler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kTerminationSignals)
        ::sigaction(signalNumber, &action, nullptr);
    return true;
}
