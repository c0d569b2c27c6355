#pragma once

// The call-points window: every number the call tracker knows, with its points, following
// the tracker's changes.
//
// The window is the interface file "CallPointsWindow" of the main bundle's resources. It
// must hold a QTableWidget named `callListTable` whose string-list property `columnKeys`
// names, column by column, the key of the call-list entry shown there (`number`,
// `points`); headers and sorting are the file's.
//
// Each controller observes "QKCallTrackerDatabaseDidChange" from any object once its
// window is loaded, and lists its own tracker's points. Main thread only.

#include "connections/CallTracker.h"
#include "connections/ui/export.h"

#include "ui/window_controller.h"

#include "core/notification_center.h"
#include "core/value.h"

#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <memory>

class VELMOR_CONNECTIONS_UI_EXPORT QKCallPointsWindowController : public velmor::WindowController {
public:
    QKCallPointsWindowController();
    ~QKCallPointsWindowController() override;

    // Designated initialiser: the interface file and the tracker whose points the window
    // lists (false without one). Nothing is loaded yet.
    virtual bool initWithWindowNibPath(const QString& nibPath, std::shared_ptr<CallTracker> tracker);
    // The same, listing the run's tracker.
    bool initWithWindowNibPath(const QString& nibPath) override;

    // The list shown: one dictionary of `number` (string) and `points` (integer) per
    // tracked number.
    const velmor::Array& callList() const { return m_callList; }
    // Keeps the list and shows it.
    void setCallList(const velmor::Array& callList);

    void callDatabaseChanged(const velmor::Notification& notification);
    // One `number`/`points` entry per number of the tracker's numbers(), in that order,
    // with pointsForNumber() as the points.
    velmor::Array computeCallList() const;

    // Opens a new window on the main bundle's "CallPointsWindow" interface file listing the
    // points of `tracker` (the run's tracker when none is given). Every window opened so
    // stays, with its controller, for the run. The controller is returned even when its
    // window could not be loaded; null without a tracker.
    static std::shared_ptr<QKCallPointsWindowController>
    showCallPointsWindow(std::shared_ptr<CallTracker> tracker = CallTracker::sharedCallTracker());

protected:
    // Fills the list and starts observing. A fault on the way is logged and the window
    // keeps what was set up.
    void awakeFromNib() override;

private:
    void showCallList();

    velmor::Array m_callList;

    std::shared_ptr<CallTracker> m_tracker;
    velmor::WindowOutlet<QTableWidget> m_callListTable{this, QStringLiteral("callListTable")};
    QStringList m_columnKeys;
    velmor::ObserverToken m_databaseObserver; // last: removed before anything it reaches
};
