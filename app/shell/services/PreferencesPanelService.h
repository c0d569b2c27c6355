#pragma once

// The preferences window as the shell reaches it: the real PreferencesPanelController,
// given what it asks of the application: the application delegate's answers (asked of the
// delegate at the moment they are needed), the desktop's alerts, sounds, polkit and the
// caller cards for the test button. Main thread only.

#include "shell/services/CallerCardService.h"
#include "shell/services/PreferencesWindowService.h"
#include "shell/services/TestCallerCards.h"

#include <memory>

class PreferencesPanelController;

class PreferencesPanelService final : public PreferencesWindowService {
public:
    explicit PreferencesPanelService(std::shared_ptr<CallerCardService> callerCards);
    ~PreferencesPanelService() override;

    void initWithScriptFiles(const QStringList& scriptFiles) override;
    void updateConnectionList() override;
    void showWindow() override;

    // Null before initWithScriptFiles() or when the window could not be loaded.
    PreferencesPanelController* controller() const { return m_controller.get(); }

private:
    std::unique_ptr<PreferencesPanelController> m_controller;
    std::shared_ptr<TestCallerCards> m_testCards;
};
