#pragma once

// Authorization by polkit: each question runs polkit's `pkcheck` for this process and the
// action, allowing the authority to ask for a password through the desktop's
// authentication agent, and maps its exit code to the answer. The program's actions are
// declared in resources/org.velmor.Velmor.policy; polkit reads them only from
// /usr/share/polkit-1/actions, so an action that is not installed there is answered
// Unavailable with polkit's reason.
//
// Where pkcheck is missing the answer is Unavailable, and one log line says so (once per
// process). A question has no time limit: the user may take long over the password.
//
// Ownership: the caller owns the object; destroying it ends the checks under way and
// their `done` callbacks are never called. Main thread only (it needs the event loop).

#include "system/authorization.h"
#include "system/export.h"

#include <QObject>
#include <QString>

#include <memory>

namespace velmor {

class VELMOR_SYSTEM_EXPORT PolkitAuthorization final : public Authorization {
public:
    // `program` is the pkcheck to run; empty: the one found in PATH when asked.
    explicit PolkitAuthorization(QString program = {});
    ~PolkitAuthorization() override;
    PolkitAuthorization(const PolkitAuthorization&) = delete;
    PolkitAuthorization& operator=(const PolkitAuthorization&) = delete;

    void authorize(const QString& actionID, std::function<void(AuthorizationResult result, const QString& reason)> done) override;

private:
    QString m_program;
    std::unique_ptr<QObject> m_context; // parent of the running checks
};

// The system's authority, as the program uses it.
VELMOR_SYSTEM_EXPORT std::shared_ptr<Authorization> makePolkitAuthorization();

} // namespace velmor
