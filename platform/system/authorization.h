#pragma once

// Whether the user may do something that the system's authority guards (on Linux, polkit):
// the program names one of its own actions, the authority decides, asking for a password
// where its rules want one. The lock of the connection settings asks here before it opens.
//
// Ownership: the caller owns the object. Threading: main thread only; the answer comes on
// the main thread, later.

#include "system/export.h"

#include <QString>

#include <functional>

namespace velmor {

enum class AuthorizationResult { Authorized, NotAuthorized, Unavailable };

class VELMOR_SYSTEM_EXPORT Authorization {
public:
    virtual ~Authorization() = default;
    // Asks the system's authority whether this user may perform `actionID`, letting it ask for a
    // password. `done` runs later on the calling (main) thread, never inside the call; `reason` says why
    // for NotAuthorized/Unavailable (shown beside the lock).
    virtual void authorize(const QString& actionID, std::function<void(AuthorizationResult result, const QString& reason)> done) = 0;
};

// The action that unlocks the settings of connections whose type asks for authorization;
// declared in the program's polkit policy (resources/org.velmor.Velmor.policy).
inline const QString kUnlockConnectionSettingsAction = QStringLiteral("org.velmor.Velmor.connection.modify");

} // namespace velmor
