/*
 * Shows the call tracker's numbers and points in a table. Loading the window fills the list and
 * then subscribes to the tracker's change notification; each notification computes the whole list
 * again and redraws it. Initialisation must succeed first, because the list is computed from the
 * tracker it stores.
 */
#include "connections/ui/QKCallPointsWindowController.h"

#include "connections/trace_keys.h"

#include "foundation/QKLog.h"

#include "core/bundle.h"

#include <QTableWidget>
#include <QTableWidgetItem>
#include <QWidget>

#include <algorithm>
#include <optional>

using namespace velmor::trace;

using namespace Qt::StringLiterals;

namespace {

// Every window opened from the menu, kept for the run.
QList<std::shared_ptr<QKCallPointsWindowController>>& openedControllers()
{
    // The list is allocated and never deleted, so no controller in it is destroyed by static
    // cleanup at exit.
    static auto* const controllers = new QList<std::shared_ptr<QKCallPointsWindowController>>;
    return *controllers;
}

} // namespace

QKCallPointsWindowController::QKCallPointsWindowController() = default;

QKCallPointsWindowController::~QKCallPointsWindowController() = default;

bool QKCallPointsWindowController::initWithWindowNibPath(const QString& nibPath, std::shared_ptr<CallTracker> tracker)
{
    if (!tracker || !velmor::WindowController::initWithWindowNibPath(nibPath))
        return false;
    // The tracker is kept only once the base class has accepted the path; after a failed call
    // m_tracker is unchanged.
    m_tracker = std::move(tracker);
    return true;
}

bool QKCallPointsWindowController::initWithWindowNibPath(const QString& nibPath)
{
    return initWithWindowNibPath(nibPath, CallTracker::sharedCallTracker());
}

void QKCallPointsWindowController::setCallList(const velmor::Array& callList)
{
    m_callList = callList;
    showCallList();
}

void QKCallPointsWindowController::callDatabaseChanged(const velmor::Notification&)
{
    setCallList(computeCallList());
}

velmor::Array QKCallPointsWindowController::computeCallList() const
{
    velmor::Array list;
    for (const QString& number : m_tracker->numbers())
        list.append(velmor::Dictionary{{u"number"_s, number}, {u"points"_s, m_tracker->pointsForNumber(number)}});
    return list;
}

std::shared_ptr<QKCallPointsWindowController> QKCallPointsWindowController::showCallPointsWindow(std::shared_ptr<CallTracker> tracker)
{
    auto controller = std::make_shared<QKCallPointsWindowController>();
    const std::optional<QString> path = velmor::Bundle::mainBundle()->pathForResource(u"CallPointsWindow"_s, u"ui"_s);
    if (!controller->initWithWindowNibPath(path.value_or(QString()), std::move(tracker)))
        return nullptr;
    // This list shares ownership, so the window lives on when the caller drops the returned
    // pointer.
    openedControllers().append(controller);
    controller->showWindow();
    return controller;
}

void QKCallPointsWindowController::awakeFromNib()
{
    QKLog::traceSelf(this, "awakeFromNib", TraceStartup).logUsingFormat(u"");
    // The keys must be read before setCallList below: showCallList fills no more columns than
    // there are keys, so with none the table would have empty rows.
    m_columnKeys = m_callListTable->property("columnKeys").toStringList();
    if (m_columnKeys.isEmpty())
        QKLog::logWithFormat(u"%@: callListTable in '%@' names no columnKeys: the table stays empty", className(), windowNibPath());
    setCallList(computeCallList());
    m_databaseObserver = velmor::NotificationCenter::defaultCenter().addObserver(
        kQKCallTrackerDatabaseDidChangeNotification, nullptr,
        [this](const velmor::Notification& notification) { callDatabaseChanged(notification); });
}

void QKCallPointsWindowController::showCallList()
{
    // setCallList may be called before the window is loaded; the list is then kept and not drawn.
    if (!m_callListTable)
        return;
    // Rows are placed in list order and sorted once filled, by the table's own sorting.
    const bool sorting = m_callListTable->isSortingEnabled();
    // With sorting on, setting an item in the sorted column moves its row at once, and the row's
    // remaining cells would land in another entry's row.
    m_callListTable->setSortingEnabled(false);
    m_callListTable->clearContents();
    m_callListTable->setRowCount(static_cast<int>(m_callList.size()));
    // The smaller count wins: three columns with two keys fill two and leave the third empty, and
    // surplus keys are ignored.
    const int columns = std::min(m_callListTable->columnCount(), static_cast<int>(m_columnKeys.size()));
    for (int row = 0; row < m_callList.size(); ++row) {
        for (int column = 0; column < columns; ++column) {
            auto* item = new QTableWidgetItem;
            // The value goes in as a variant, not as text, so points sort as numbers: 9 before 10.
            item->setData(Qt::DisplayRole, m_callList.at(row).value(m_columnKeys.at(column)).toVariant());
            m_callListTable->setItem(row, column, item);
        }
    }
    // Turning sorting back on sorts the filled rows at once; if it was off, they stay in list
    // order.
    m_callListTable->setSortingEnabled(sorting);
    // A number reads whole on one line; the last column takes what is left.
    m_callListTable->resizeColumnsToContents();
}
