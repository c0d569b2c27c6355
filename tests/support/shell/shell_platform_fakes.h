#pragma once

// The application object and the alerts of the shell's platform as the tests and the
// benchmarks give them: nothing is shown, every call is counted.

#include "shell/ApplicationObject.h"

#include "core/alerts.h"

#include <QList>

#include <functional>

namespace velmor::test {

// Alerts answered at once: with the next button of `answers`, else the first button.
class AnsweringAlerts final : public Alerts {
public:
    QList<Alert> shown;
    QList<int> answers;

    void show(const Alert& alert, std::function<void(int button)> done) override
    {
        shown.append(alert);
        const int button = answers.isEmpty() ? 0 : answers.takeFirst();
        if (done)
            done(button);
    }
};

class FakeApplication final : public ApplicationObject {
public:
    int terminations = 0;
    int deregistrations = 0;
    int activations = 0;

    void terminate() override { ++terminations; }
    void deregisterSystemSleepAndWakeupNotifications() override { ++deregistrations; }
    void activateIgnoringOtherApps(bool) override { ++activations; }
    bool isActive() const override { return false; }
};

} // namespace velmor::test
