#pragma once

// The call scripts' host on the desktop: programs started detached without a shell, URLs
// opened with the desktop's default handler. Each request and its result is logged.
// Called on the scripts' worker thread: openUrl() hands a valid URL to the main thread and
// answers whether it was handed on.

#include "system/script_engine.h"

class DesktopScriptHost final : public velmor::ScriptHost {
public:
    bool run(const QString& program, const QStringList& arguments) override;
    bool openUrl(const QString& url) override;
};
