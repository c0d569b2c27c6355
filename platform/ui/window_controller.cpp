#include "ui/window_controller.h"

#include "core/exception.h"
#include "core/log_sink.h"

#include <QCloseEvent>
#include <QEvent>
#include <QImage>
#include <QLayout>
#include <QPixmap>

namespace velmor {

// The one watcher of a controller's window: hands its events to the hooks.
class WindowController::WindowEvents final : public QObject {
public:
    explicit WindowEvents(WindowController* controller)
        : m_controller(controller)
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_controller->m_window.get() && m_controller->handleWindowEvent(event))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    WindowController* m_controller;
};

WindowController::WindowController()
    : m_actionContext(std::make_unique<QObject>())
{}

WindowController::~WindowController()
{
    // The window goes first, while the hooks' targets are all still there; its closing
    // events, if any, are no longer reported.
    if (m_window)
        m_window->removeEventFilter(m_windowEvents.get());
    m_window.reset();
}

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
    std::unique_ptr<QWidget> loaded = InterfaceFile::load(m_windowNibPath, declaredOutlets(), &error);
    if (!loaded) {
        // A broken file is reported once, not at every request for the window.
        m_loadFailed = true;
        logToSink(className() + QStringLiteral(": ") + error);
        return nullptr;
    }
    m_window = std::move(loaded);
    setOutlets(m_window.get());
    m_windowEvents = std::make_unique<WindowEvents>(this);
    m_window->installEventFilter(m_windowEvents.get());
    runAtBoundary([this] { awakeFromNib(); });
    return m_window.get();
}

void WindowController::showWindow()
{
    if (QWidget* shown = window()) {
        shown->show();
        shown->raise();
        shown->activateWindow();
    }
}

bool WindowController::saveWindowImage(const QString& pngPath)
{
    QWidget* shown = window();
    if (!shown)
        return false;
    // The event loop lays out a changed size one level of nesting per pass; activated
    // from the innermost out, the image shows the window as the next paint would.
    const QList<QWidget*> widgets = shown->findChildren<QWidget*>();
    for (auto it = widgets.crbegin(); it != widgets.crend(); ++it) {
        if (QLayout* layout = (*it)->layout())
            layout->activate();
    }
    if (QLayout* layout = shown->layout())
        layout->activate();
    return shown->grab().save(pngPath, "PNG");
}

void WindowController::runAtBoundary(const std::function<void()>& action)
{
    catchAtBoundary(action);
}

bool WindowController::handleWindowEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate: runAtBoundary([this] { windowDidBecomeKey(); }); return false;
    case QEvent::WindowDeactivate: runAtBoundary([this] { windowDidResignKey(); }); return false;
    case QEvent::Close: {
        bool shouldClose = true;
        runAtBoundary([&] { shouldClose = windowShouldClose(); });
        if (!shouldClose) {
            event->ignore();
            return true;
        }
        runAtBoundary([this] { windowWillClose(); });
        return false;
    }
    default: return false;
    }
}

} // namespace velmor
