#pragma once

#include "ui/export.h"
#include "ui/interface_file.h"

#include "core/object.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace velmor {

// Owns a window built from an interface file, the controller being the file's owner: the
// file is loaded on the first window() call, its outlets are checked, handed to the
// controller (connectOutlets) and then awakeFromNib() runs. Main thread only.
class VELMOR_UI_EXPORT WindowController : public Object {
public:
    WindowController();
    ~WindowController() override;

    // Designated initialiser: remembers the interface file; nothing is loaded yet.
    virtual bool initWithWindowNibPath(const QString& nibPath);
    QString windowNibPath() const { return m_windowNibPath; }

    // The window, loaded on first use; null when the file could not be loaded or lacks an
    // outlet (logged through the core log sink).
    QWidget* window();
    bool isWindowLoaded() const { return m_window != nullptr; }

protected:
    // The objects that the file must hold; checked at load.
    virtual QList<Outlet> outlets() const;
    // Takes the outlets from the loaded tree; runs before awakeFromNib().
    virtual void connectOutlets(QWidget& root);
    // The file has been loaded and the outlets are set.
    virtual void awakeFromNib();

private:
    QString m_windowNibPath;
    std::unique_ptr<QWidget> m_window;
    bool m_loadFailed = false;
};

} // namespace velmor
