#pragma once

// A preferences window for the shell's tests: it keeps the script list and counts its
// calls; it has no window.

#include "shell/services/PreferencesWindowService.h"

namespace velmor::test {

class RecordingPreferencesWindow final : public PreferencesWindowService {
public:
    void initWithScriptFiles(const QStringList& scriptFiles) override { m_scriptFiles = scriptFiles; }
    void updateConnectionList() override { ++m_connectionListUpdates; }
    void showWindow() override { ++m_showCount; }

    const QStringList& scriptFiles() const { return m_scriptFiles; }
    int connectionListUpdates() const { return m_connectionListUpdates; }
    int showCount() const { return m_showCount; }

private:
    QStringList m_scriptFiles;
    int m_connectionListUpdates = 0;
    int m_showCount = 0;
};

} // namespace velmor::test
