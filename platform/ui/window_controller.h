#pragma once

#include "ui/export.h"
#include "ui/interface_file.h"

#include "core/object.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace velmor {

class WindowController;

// The part of an outlet that does not depend on its class; see WindowOutlet.
class VELMOR_UI_EXPORT OutletBase {
public:
    OutletBase(const OutletBase&) = delete;
    OutletBase& operator=(const OutletBase&) = delete;

protected:
    // Registers the outlet with `owner`, which must be the object of which it is a member.
    OutletBase(WindowController* owner, const QString& name, const QMetaObject* type);
    ~OutletBase() = default;

    QPointer<QObject> m_object; // null again should the object go before the window

private:
    friend class WindowController;
    Outlet m_declaration;
};

// One object of the controller's interface file, declared once with the member that holds
// it:
//
//     velmor::WindowOutlet<QLineEdit> m_numberTextField{this, u"numberTextField"_s};
//
// The file must hold an object of that name and class (the window does not load
// otherwise). Once the window is loaded the member points to that object; before, and when
// the window could not be loaded, it is null. The object belongs to the window (or to
// whatever window it has been moved into); the member turns null when it is destroyed.
template <class T>
class WindowOutlet final : public OutletBase {
public:
    WindowOutlet(WindowController* owner, const QString& name)
        : OutletBase(owner, name, &T::staticMetaObject)
    {}

    // Checked at load: the object is a T.
    T* get() const { return static_cast<T*>(m_object.data()); }
    T* operator->() const { return get(); }
    operator T*() const { return get(); }
};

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
class VELMOR_UI_EXPORT WindowController : public Object {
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
    friend class OutletBase;
    class WindowEvents;

    void runAtBoundary(const std::function<void()>& action);
    // The window's events that reach the hooks; true when the event is used up.
    bool handleWindowEvent(QEvent* event);

    QString m_windowNibPath;
    std::vector<OutletBase*> m_outlets; // members of this object, in declaration order
    std::unique_ptr<QObject> m_actionContext;
    std::unique_ptr<WindowEvents> m_windowEvents;
    std::unique_ptr<QWidget> m_window;
    bool m_loadFailed = false;
};

} // namespace velmor
