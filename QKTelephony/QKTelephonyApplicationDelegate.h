#pragma once

#include "QKTelephony/export.h"

#include "core/value.h"

#include <QString>

#include <memory>
#include <optional>

// What the telephony framework expects of the application's delegate. The application
// installs its delegate with setApplicationDelegate() at start; until then, and after it
// is reset, calls to it are skipped.
class QKTELEPHONY_EXPORT QKTelephonyApplicationDelegate {
public:
    QKTelephonyApplicationDelegate() = default;
    QKTelephonyApplicationDelegate(const QKTelephonyApplicationDelegate&) = delete;
    QKTelephonyApplicationDelegate& operator=(const QKTelephonyApplicationDelegate&) = delete;
    virtual ~QKTelephonyApplicationDelegate();

    // Required. Merges `changes` into the stored description of the connection with that
    // identifier and stores the descriptions. Always called on the main thread.
    virtual void updateDescriptionOfConnectionWithID(const std::optional<QString>& connectionID, const velmor::Dictionary& changes) = 0;

    // Optional: whether the system sleeps. std::nullopt (the default) means the delegate
    // does not answer.
    virtual std::optional<bool> isSleeping();

    // The process's application delegate; the framework holds it as long as it is
    // installed. Safe from any thread.
    static std::shared_ptr<QKTelephonyApplicationDelegate> applicationDelegate();
    static void setApplicationDelegate(std::shared_ptr<QKTelephonyApplicationDelegate> delegate);
};
