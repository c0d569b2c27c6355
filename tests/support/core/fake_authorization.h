#pragma once

// An authority for the tests: it notes each question and answers only when the test says
// so, on the next turn of the event loop, as the real one does.

#include "system/authorization.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QStringList>

namespace velmor::test {

class FakeAuthorization final : public Authorization {
public:
    using Done = std::function<void(AuthorizationResult result, const QString& reason)>;

    void authorize(const QString& actionID, Done done) override
    {
        asked.append(actionID);
        m_pending.append(std::move(done));
    }

    // Answers the oldest open question; false when none is open.
    bool answer(AuthorizationResult result, const QString& reason = {})
    {
        if (m_pending.isEmpty())
            return false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = m_pending.takeFirst(), result, reason] { done(result, reason); }, Qt::QueuedConnection);
        return true;
    }
    qsizetype pending() const { return m_pending.size(); }

    QStringList asked; // the actions asked about, in order

private:
    QList<Done> m_pending;
};

} // namespace velmor::test
