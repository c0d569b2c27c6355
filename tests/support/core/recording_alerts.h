#pragma once

// A stand-in for the application's alerts: it records what would be shown and lets the
// test dismiss it.

#include "core/alerts.h"

#include <QList>

#include <functional>
#include <utility>

namespace velmor::test {

class RecordingAlerts final : public Alerts {
public:
    struct Shown {
        Alert alert;
        std::function<void(int)> done;
        bool dismissed = false;
    };

    void show(const Alert& alert, std::function<void(int button)> done) override { m_shown.append(Shown{alert, std::move(done), false}); }

    const QList<Shown>& shown() const { return m_shown; }
    // Alerts shown and not dismissed yet.
    qsizetype openCount() const
    {
        qsizetype open = 0;
        for (const Shown& s : m_shown)
            open += s.dismissed ? 0 : 1;
        return open;
    }
    // The user dismisses alert `index` with button `button`.
    void dismiss(qsizetype index, int button = 0)
    {
        Shown& s = m_shown[index];
        s.dismissed = true;
        if (s.done)
            s.done(button);
    }

private:
    QList<Shown> m_shown;
};

} // namespace velmor::test
