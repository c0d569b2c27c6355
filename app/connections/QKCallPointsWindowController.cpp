/*
 * Shows the call tracker's numbers and their points in a table whose layout is read from a
 * Designer file at run time. The first call of window() loads the file, fills the table and starts
 * observing the tracker's database; each change notification then rebuilds the whole list.
 * initWithWindowNibPath() has to succeed before window() is called, because the list is computed
 * from the tracker without a null check.
 */
#include "connections/QKCallPointsWindowController.h"

#include "foundation/QKLog.h"

#include "core/bundle.h"
#include "core/exception.h"

#include <QFile>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QUiLoader>
#include <QWidget>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The widget tree of a Designer file, read at run time; null with the reason in `error`.
std::unique_ptr<QWidget> loadInterfaceFile(const QString& path, QString& error)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        error = path.isEmpty() ? u"no such resource"_s : file.errorString();
        return nullptr;
    }
    QUiLoader loader;
    std::unique_ptr<QWidget> root(loader.load(&file));
    if (!root)
        error = loader.errorString();
    return root;
}

// Every window opened from the menu, kept for the run.
QList<std::shared_ptr<QKCallPointsWindowController>>& openedControllers()
{
    // Allocated once and not deleted, so no static destructor tears down widgets after the
    // application object is gone.
    static auto* const controllers = new QList<std::shared_ptr<QKCallPointsWindowController>>;
    return *controllers;
}

} // namespace

QKCallPointsWindowController::QKCallPointsWindowController() = default;

QKCallPointsWindowController::~QKCallPointsWindowController()
{
    // The observer's callback holds a bare `this`, so it is dropped before anything else is taken
    // apart.
    m_databaseObserver.reset();
    setCallList({});
}

bool QKCallPointsWindowController::initWithWindowNibPath(const QString& nibPath, std::shared_ptr<CallTracker> tracker)
{
    if (!tracker)
        return false;
    m_nibPath = nibPath;
    m_tracker = std::move(tracker);
    return true;
}

QWidget* QKCallPointsWindowController::window()
{
    // A failure is remembered like a success: later calls return null at once, without reading the
    // file or logging again.
    if (m_window || m_loadFailed)
        return m_window.get();
    QString error;
    std::unique_ptr<QWidget> root = loadInterfaceFile(m_nibPath, error);
    QTableWidget* table = nullptr;
    if (root) {
        // findChild() looks at descendants only, so a file whose top widget is itself the table
        // needs the separate test by name.
        table = root->objectName() == u"callListTable" ? qobject_cast<QTableWidget*>(root.get())
                                                        : root->findChild<QTableWidget*>(u"callListTable"_s);
        if (!table)
            error = u"no QTableWidget named callListTable"_s;
        else if (table->property("columnKeys").toStringList().isEmpty())
            error = u"callListTable has no columnKeys"_s;
    }
    if (!root || !table || !error.isEmpty()) {
        QKLog::logWithFormat(u"could not load interface file '%@': %@", m_nibPath, error);
        m_loadFailed = true;
        return nullptr;
    }
    // The members are set before awakeFromNib(), which fills the table through them. The table
    // pointer is not owning; the widget tree in m_window owns it.
    m_window = std::move(root);
    m_callListTable = table;
    m_columnKeys = table->property("columnKeys").toStringList();
    awakeFromNib();
    return m_window.get();
}

void QKCallPointsWindowController::setCallList(const velmor::Array& callList)
{
    _callList = callList;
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

std::shared_ptr<QKCallPointsWindowController> QKCallPointsWindowController::showCallPointsWindow(
    std::shared_ptr<CallTracker> tracker)
{
    auto controller = std::make_shared<QKCallPointsWindowController>();
    const std::optional<QString> path = velmor::Bundle::mainBundle()->pathForResource(u"CallPointsWindow"_s, u"ui"_s);
    // A missing resource becomes an empty path and does not fail here: window() logs it and
    // returns null, and the caller still gets a controller.
    if (!controller->initWithWindowNibPath(path.value_or(QString()), std::move(tracker)))
        return nullptr;
    openedControllers().append(controller);
    if (QWidget* window = controller->window()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    return controller;
}

void QKCallPointsWindowController::awakeFromNib()
{
    velmor::catchAtBoundary([this] {
        QKLog::logSelf(this, "awakeFromNib").logAlways(true).forTraceKey(u"TraceStartup").logUsingFormat(u"");
        setCallList(computeCallList());
        m_databaseObserver = velmor::NotificationCenter::defaultCenter().addObserver(
            kQKCallTrackerDatabaseDidChangeNotification, nullptr,
            [this](const velmor::Notification& notification) { callDatabaseChanged(notification); });
    });
}

void QKCallPointsWindowController::showCallList()
{
    // There is no table until window() has loaded one; the list is then kept in _callList without
    // being shown.
    if (!m_callListTable)
        return;
    // Rows are placed in list order and sorted once filled, by the table's own sorting.
    const bool sorting = m_callListTable->isSortingEnabled();
    // With sorting on, setting a cell in the sort column can move its row at once, and the
    // record's next cell would land in another row.
    m_callListTable->setSortingEnabled(false);
    m_callListTable->clearContents();
    m_callListTable->setRowCount(static_cast<int>(_callList.size()));
    // Three columns with two keys fill two columns; surplus keys are ignored too, so neither index
    // runs out of range.
    const int columns = std::min(m_callListTable->columnCount(), static_cast<int>(m_columnKeys.size()));
    for (int row = 0; row < _callList.size(); ++row) {
        for (int column = 0; column < columns; ++column) {
            auto* item = new QTableWidgetItem;
            // Given as a variant, not as text: items holding numbers sort by value, 9 before 10.
            item->setData(Qt::DisplayRole, _callList.at(row).value(m_columnKeys.at(column)).toVariant());
            m_callListTable->setItem(row, column, item);
        }
    }
    m_callListTable->setSortingEnabled(sorting);
}
