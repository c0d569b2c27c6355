#include "ui/window_controller.h"

#include "core/log_sink.h"

namespace velmor {

WindowController::WindowController() = default;
WindowController::~WindowController() = default;

bool WindowController::initWithWindowNibPath(const QString& nibPath)
{
    m_windowNibPath = nibPath;
    return true;
}

QWidget* WindowController::window()
{
    if (m_window || m_loadFailed)
        return m_window.get();
    QString error;
    std::unique_ptr<QWidget> loaded = InterfaceFile::load(m_windowNibPath, outlets(), &error);
    if (!loaded) {
        // A broken file is reported once, not at every request for the window.
        m_loadFailed = true;
        logToSink(className() + QStringLiteral(": ") + error);
        return nullptr;
    }
    m_window = std::move(loaded);
    connectOutlets(*m_window);
    awakeFromNib();
    return m_window.get();
}

QList<Outlet> WindowController::outlets() const
{
    return {};
}

void WindowController::connectOutlets(QWidget&) {}

void WindowController::awakeFromNib() {}

} // namespace velmor
