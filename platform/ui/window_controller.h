#pragma once

#include "ui/export.h"
#include "ui/interface_file.h"
#include "ui/outlets.h"

#include "core/object.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace velmor {

// Owns a window built from an interface file, the controller being the file's owner. The
// file is loaded on the first window() call: every WindowOutlet member is looked up and
// checked, then awakeFromNib() runs. A file that cannot be loaded or lacks an outlet is
// logged once (through the core log sink) and window() stays null.
//
// The window's own events reach the hooks below; each hook, awakeFromNib() and every
// action connected with connectAction() run at the exception boundary (core/exception.h),
// so a fault in code they call (plug-ins, scripts) is logged and the window goes on.
//
// The window lives as long as its controller. Main thread only.
class VELMOR_UI_EXPORT WindowController : public Object, public OutletOwner {
public:
    WindowController();
    ~WindowController() override;

    // Designated initialiser: remembers the interface file; nothing is loaded yet.
    virtual bool initWithWindowNibPath(const QString& nibPath);
    QString windowNibPath() const { return m_windowNibPath; }

    // The window, loaded on first use; null when it could not be loaded.
    QWidget* window();
    bool isWindowLoaded() const { return m_window != nullptr; }

    // Loads the window when needed, shows it, brings it to the front and makes it the
    // active window.
    void showWindow();

    // Renders the window as it stands (shown or not, offscreen too) into a PNG file.
    // False when there is no window or the file cannot be written.
    bool saveWindowImage(const QString& pngPath);

    // Window hooks; they do nothing unless overridden.
    // The window became the active window (keyboard focus).
    virtual void windowDidBecomeKey() {}
    // The window stopped being the active window.
    virtual void windowDidResignKey() {}
    // The user (or code) asks to close the window; false keeps it open.
    virtual bool windowShouldClose() { return true; }
    // The window is closing (after windowShouldClose() agreed). Hiding it is no close.
    virtual void windowWillClose() {}

protected:
    // The file has been loaded and the outlets are set; connect actions here.
    virtual void awakeFromNib() {}

    // Runs `action` whenever `sender` emits `signal` (its arguments are dropped), at the
    // exception boundary. The connection ends when the sender or this controller goes.
    template <class Sender, class Signal>
    QMetaObject::Connection connectAction(Sender* sender, Signal signal, std::function<void()> action)
    {
        return QObject::connect(sender, signal, m_actionContext.get(), [this, action = std::move(action)] { runAtBoundary(action); });
    }

private:
    class WindowEvents;

    void runAtBoundary(const std::function<void()>& action);
    // The window's events that reach the hooks; true when the event is used up.
    bool handleWindowEvent(QEvent* event);

    QString m_windowNibPath;
    std::unique_ptr<QObject> m_actionContext;
    std::unique_ptr<WindowEvents> m_windowEvents;
    std::unique_ptr<QWidget> m_window;
    bool m_loadFailed = false;
};

} // namespace velmor
