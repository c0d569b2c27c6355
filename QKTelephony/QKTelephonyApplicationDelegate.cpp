/*
 * Keeps one application delegate for the whole process behind a mutex. Readers get their own
 * shared pointer, so a delegate replaced meanwhile lives until they let go of it. Installing swaps
 * the pointer under the lock and drops the old one afterwards.
 */
#include "QKTelephony/QKTelephonyApplicationDelegate.h"

#include <mutex>
#include <utility>

namespace {

// Built on first use, so it also works during static initialisation.
std::mutex& delegateMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<QKTelephonyApplicationDelegate>& installedDelegate()
{
    static std::shared_ptr<QKTelephonyApplicationDelegate> delegate;
    return delegate;
}

} // namespace

QKTelephonyApplicationDelegate::~QKTelephonyApplicationDelegate() = default;

std::optional<bool> QKTelephonyApplicationDelegate::isSleeping()
{
    return std::nullopt;
}

std::shared_ptr<QKTelephonyApplicationDelegate> QKTelephonyApplicationDelegate::applicationDelegate()
{
    std::lock_guard lock(delegateMutex());
    return installedDelegate();
}

void QKTelephonyApplicationDelegate::setApplicationDelegate(std::shared_ptr<QKTelephonyApplicationDelegate> delegate)
{
    std::shared_ptr<QKTelephonyApplicationDelegate> previous;
    {
        std::lock_guard lock(delegateMutex());
        previous = std::exchange(installedDelegate(), std::move(delegate));
    }
    // `previous` is released here, outside the lock: its destructor may call back.
}
