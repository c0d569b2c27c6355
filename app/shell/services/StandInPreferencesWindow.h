#pragma once

// Stand-in for the preferences window until its subsystem is hooked up: it keeps the
// script list and counts its calls; it has no window.

#include "shell/services/PreferencesWindowService.h"

class StandInPreferencesWindow final : public PreferencesWindowService {
public:
    void initWithScriptFiles(const QStringList& scriptFiles) override { m_scriptFiles = scriptFiles; }
    void updateConnectionList() override { ++m_connectionListUpdates; }
    void showWindow() override {}

    const QStringList& scriptFiles() const { return m_scriptFiles; }
    int connectionListUpdates() const { return m_connectionListUpdates; }

private:
    QStringList m_scriptFiles;
    int m_connectionListUpdates = 0;
};
