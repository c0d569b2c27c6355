#pragma once

#include "core/alerts.h"
#include "ui/export.h"

#include <QPointer>
#include <QWidget>

namespace velmor {

// Alerts as QMessageBox windows, opened with open(): the caller goes on at once and the
// event loop keeps delivering sockets and timers while the alert is up. Each box deletes
// itself when dismissed.
class VELMOR_UI_EXPORT QtAlerts final : public Alerts {
public:
    // Boxes are window-modal to `parent` when one is given.
    explicit QtAlerts(QWidget* parent = nullptr);

    void show(const Alert& alert, std::function<void(int button)> done = {}) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace velmor
