#pragma once

// The preferences window as the shell reaches it: the real PreferencesPanelController,
// given what it asks of the application: the application delegate's answers (the
// callbacks it is made with, asked at the moment they are needed), the desktop's alerts,
// sounds, polkit and the caller cards for the test button. Main thread only.

#include "shell/services/CallerCardService.h"
#include "shell/services/PreferencesWindowService.h"
#include "shell/services/TestCallerCards.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PreferencesPanelController;

class PreferencesPanelService final : public PreferencesWindowService {
public:
    // What the window asks of the application delegate; an empty callback answers as a
    // delegate that is not there (not quitting, nothing to validate, no answer).
    struct DelegateAnswers {
        std::function<bool()> applicationIsShuttingDown;
        std::function<void()> validateSettingsAndConnections;
        std::function<std::optional<QStringList>()> availableScriptFiles;
    };

    PreferencesPanelService(std::shared_ptr<CallerCardService> callerCards, DelegateAnswers answers);
    ~PreferencesPanelService() override;

    void initWithScriptFiles(const QStringList& scriptFiles) override;
    void updateConnectionList() override;
    void showWindow() override;

    // Null before initWithScriptFiles() or when the window could not be loaded.
    PreferencesPanelController* controller() const { return m_controller.get(); }

private:
    std::unique_ptr<PreferencesPanelController> m_controller;
    std::shared_ptr<TestCallerCards> m_testCards;
    DelegateAnswers m_answers;
};
