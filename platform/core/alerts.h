#pragma once

// Alerts: messages the user must see, shown without a nested event loop.
//
// This header is the interface alone and needs no widget library, so that libraries
// without widgets (the telephony framework) can raise alerts; the application installs
// the Qt implementation (velmor::QtAlerts, in VelmorUi), tests a recording fake.

#include <QString>
#include <QStringList>

#include <functional>

namespace velmor {

struct Alert {
    enum class Style { Warning, Informational, Critical };

    Style style = Style::Warning;
    QString messageText;
    QString informativeText;
    QStringList buttons; // titles, the first is the default button; none: one "OK"
};

class Alerts {
public:
    Alerts() = default;
    Alerts(const Alerts&) = delete;
    Alerts& operator=(const Alerts&) = delete;
    virtual ~Alerts() = default;

    // Shows `alert` and returns at once. When the user dismisses it, `done` runs on the
    // main thread with the index of the chosen button (0 for the first; -1 when the alert
    // was closed without one). Texts are shown as plain text. Main thread only.
    virtual void show(const Alert& alert, std::function<void(int button)> done = {}) = 0;
};

} // namespace velmor
