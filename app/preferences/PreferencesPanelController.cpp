/*
 * Runs the preferences window: it builds the panes, puts one at a time in the window's centre and
 * applies the edits on closing. initWithScriptFiles() creates the panes before it asks for the
 * window, because awakeFromNib() uses them to attach views, mark bindings, build the toolbar and
 * show the first pane. The pane number links the toolbar items, the view list and m_selectedPane,
 * so their orders must agree. showWindow() refreshes everything, while becoming active refreshes
 * only part of it, so that unsaved choices survive. Closing commits pending edits before anything
 * reads the settings.
 */
#include "preferences/PreferencesPanelController.h"

#include "preferences/pane_frame.h"
#include "preferences/trace_keys.h"
#include "preferences/settings_keys.h"

#include "connections/PreferencesManager.h"
#include "connections/QKConnectionManager.h"
#include "connections/trace_keys.h"
#include "connections/settings_keys.h"

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "foundation/QKLog.h"
#include "foundation/string_extensions.h"

#include "ui/window_frame.h"

#include "core/bundle.h"
#include "core/call_stack.h"
#include "core/exception.h"
#include "core/frame_text.h"
#include "core/notification_center.h"
#include "core/user_defaults.h"

#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QResizeEvent>

using namespace velmor::trace;

using namespace Qt::StringLiterals;
using velmor::UserDefaults;
using velmor::Value;

namespace {

// A row's position becomes its tag, which setupToolbar() casts to Pane, so the rows must stay in
// the order of that enum: the third row has tag 2, which is Pane::CallHandling.
struct ToolbarRow {
    const char* identifier;
    const char* label;
    const char* toolTip;
    const char* themeIcon;
};

// By tag.
constexpr ToolbarRow kToolbarRows[] = {
    {"Connections", "Connections", "Set connections preferences", "network-wired"},
    {"AddressSources", "Contacts", "Set contact preferences", "x-office-address-book"},
    {"Call Handling", "Call Handling", "Set call handling preferences", "call-start"},
    {"Software Update", "Software Update", "Set software update preferences", "system-software-update"},
};

} // namespace

// The window's events that the controller traces.
class PreferencesPanelController::WindowEvents final : public QObject {
public:
    explicit WindowEvents(PreferencesPanelController& owner)
        : m_owner(owner)
    {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            const QSize previous = static_cast<QResizeEvent*>(event)->oldSize();
            // Qt does not support exceptions that leave an event handler, so the call goes through
            // the boundary wrapper.
            velmor::catchAtBoundary([&] { m_owner.windowDidResize(previous); });
        }
        // Returning false lets the window handle the event itself; this filter only watches.
        return false;
    }

private:
    PreferencesPanelController& m_owner;
};

PreferencesPanelController::PreferencesPanelController() = default;

// The binders reach into the window: as members they go before the base class deletes it.
PreferencesPanelController::~PreferencesPanelController() = default;

bool PreferencesPanelController::initWithScriptFiles(const QStringList& scriptFiles, Environment environment)
{
    m_environment = std::move(environment);
    const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle();
    const std::optional<QString> path = bundle ? bundle->pathForResource(u"Preferences"_s, u"ui"_s) : std::nullopt;
    if (!initWithWindowNibPath(path.value_or(QString())))
        return false;
    // The panes get callbacks rather than values, so they see the controller's state at the time
    // of each call, such as the tab selected then. The callbacks hold a plain pointer to this
    // controller, which owns the panes.
    m_connectionsPane = std::make_unique<ConnectionsPane>(ConnectionsPane::Environment{
        [this] { return connectionManager(); }, m_environment.alerts, m_environment.sounds, m_environment.authorization,
        m_environment.isYuvoApp, [this] { return connectionsTabViewIsSelected(); }, [this] { return m_hasBeenOpenedPreviously; }, this,
        QString()});
    m_callHandlingPane = std::make_unique<::CallHandlingPane>(
        scriptFiles, ::CallHandlingPane::Environment{m_environment.urlSchemeHandlers, m_environment.ownDesktopFileID,
                                                     m_environment.formerDesktopFileIDs, m_environment.showTestCallerCard, QString()});
    m_contactSourcesPane = std::make_unique<ContactSourcesPane>(
        ContactSourcesPane::Environment{[this] { return preferences(); }, m_environment.addressBookGroupNames, this, QString()});
    setScriptFiles(scriptFiles);
    m_hasBeenOpenedPreviously = false;
    // Asking for the window is what loads it and runs awakeFromNib(), which dereferences the
    // connections and contacts panes; it must stay below their creation.
    if (!window())
        return false;
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &m_observerContext, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            velmor::catchAtBoundary([this] { applicationWillBecomeActive(); });
    });
    return true;
}

void PreferencesPanelController::setScriptFiles(const QStringList& scriptFiles)
{
    // The list is kept here as well, so it can be set while the Call Handling pane does not exist
    // yet.
    m_scriptFiles = scriptFiles;
    if (m_callHandlingPane)
        m_callHandlingPane->setScriptFiles(scriptFiles);
    QKLog::traceSelf(this, "setScriptFiles", TraceAppleScript)
        .logUsingFormat(u"Script file list was set to: %@", scriptFiles.join(u", "_s));
}

std::shared_ptr<QKConnectionManager> PreferencesPanelController::connectionManager() const
{
    return m_environment.connectionManager ? m_environment.connectionManager : QKConnectionManager::sharedInstance();
}

std::shared_ptr<PreferencesManager> PreferencesPanelController::preferences() const
{
    return m_environment.preferences ? m_environment.preferences : PreferencesManager::sharedInstance();
}

void PreferencesPanelController::awakeFromNib()
{
    QKLog::traceSelf(this, "awakeFromNib", TraceConfiguration).logUsingFormat(u"");
    // Before the bindings: they find the panes' controls by name in the window.
    attachPaneViews();
    QString error;
    const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle();
    const std::optional<QString> table = bundle ? bundle->pathForResource(u"PreferencesBindings"_s, u"plist"_s) : std::nullopt;
    m_bindings = SettingsBindings::read(table.value_or(QString()), &error);
    // The chain stops at the first failure, and a later group is then not marked. The defaults
    // group is marked across the whole window, the connection group only inside the connections
    // pane. When that pane has no view, the chain fails without setting an error text of its own.
    if (!m_bindings || !m_bindings->mark(window(), u"defaults"_s, "defaultsKey", &error) || !m_connectionsPane->view() ||
        !m_bindings->mark(m_connectionsPane->view(), u"connection"_s, "connectionKey", &error)) {
        // The window still works; its settings controls show nothing.
        QKLog::logSelf(this, "awakeFromNib").logAlways(true).logWithFormat(u"Preference bindings not set up: %@", error);
    }
    // Without a bindings table m_defaults stays null, which is why the later reloads test it
    // first.
    if (m_bindings) {
        QStringList keys;
        for (const SettingsBindings::Entry& entry : m_bindings->group(u"defaults"_s))
            keys.append(entry.key);
        m_defaults = std::make_unique<DefaultsDictionary>(keys);
    }
    // The property name must be the one mark() was given for the defaults group, and the marking
    // has to come first.
    m_defaultsBinder = std::make_unique<velmor::Binder>(window(), "defaultsKey");
    if (m_defaults)
        m_defaultsBinder->setDictionary(m_defaults->dictionary());

    // The filter has no Qt parent; the controller owns it, and Qt drops a filter from its window
    // when the filter is destroyed.
    m_windowEvents = std::make_unique<WindowEvents>(*this);
    m_preferencesWindow->installEventFilter(m_windowEvents.get());

    for (QWidget* view : std::as_const(m_views))
        view->hide();
    // The toolbar has to exist before the first changeToView(), which adds its height to the
    // window's.
    setupToolbar();
    changeToView(Pane::Connections);

    m_connectionsPane->awake(m_preferencesWindow, "connectionKey");
    if (QAbstractButton* disclosure = m_softwareUpdatePane.disclosureButton())
        connectAction(disclosure, &QAbstractButton::clicked, [this] { toggleSoftwareUpdateMoreInfo(); });
    // This loads the stored password and group at once; showWindow() repeats it for every opening.
    m_contactSourcesPane->refresh();
}

void PreferencesPanelController::attachPaneViews()
{
    const auto attached = [this](QWidget* view) {
        if (!view) // its interface file could not be loaded (logged): an empty pane
            view = new QWidget();
        view->setParent(m_paneHolder);
        view->hide();
        return view;
    };
    // The software update pane's holder keeps its more-information view while that is hidden;
    // the connections pane's keeps the Special tab's view and the add-connection panel.
    for (QWidget* holder : {m_softwareUpdatePane.holder(), m_connectionsPane->holder()}) {
        if (holder) {
            holder->setParent(m_paneHolder);
            holder->hide();
        }
    }
    // The order is that of Pane, since paneView() uses the enum value as the index.
    m_views = {attached(m_connectionsPane->view()), attached(m_contactSourcesPane->view()), attached(m_callHandlingPane->view()),
               attached(m_softwareUpdatePane.view())};
}

// ---- Toolbar and panes.

void PreferencesPanelController::setupToolbar()
{
    m_toolbar = new QToolBar(m_preferencesWindow);
    m_toolbar->setObjectName(u"PreferencesToolBar"_s);
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->toggleViewAction()->setEnabled(false); // the bar cannot be hidden
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto* group = new QActionGroup(m_toolbar);
    group->setExclusive(true);
    int tag = 0;
    for (const ToolbarRow& row : kToolbarRows) {
        const QString label = QString::fromUtf8(row.label);
        const QString toolTip = QString::fromUtf8(row.toolTip);
        QAction* item =
            m_toolbar->addAction(QIcon::fromTheme(QString::fromUtf8(row.themeIcon)), QKFoundation::localizedString(label, label));
        item->setObjectName(QString::fromUtf8(row.identifier));
        item->setToolTip(QKFoundation::localizedString(toolTip, toolTip));
        item->setData(tag);
        item->setCheckable(true);
        group->addAction(item);
        // The lambda captures this copy, because tag goes on counting: the first item must keep 0
        // although tag ends at 4.
        const Pane pane = static_cast<Pane>(tag);
        connectAction(item, &QAction::triggered, [this, pane] { toolbarIconClicked(pane); });
        m_toolbarItems.append(item);
        ++tag;
    }
    // Checking an item from code does not emit triggered, so this marks the Connections item
    // without switching panes.
    m_toolbarItems.first()->setChecked(true);
    m_preferencesWindow->addToolBar(Qt::TopToolBarArea, m_toolbar);
}

QAction* PreferencesPanelController::toolbarItem(Pane pane) const
{
    // QList::value() gives null for an index outside the list, so asking before the toolbar is
    // built is allowed.
    return m_toolbarItems.value(static_cast<int>(pane));
}

QWidget* PreferencesPanelController::paneView(Pane pane) const
{
    return m_views.value(static_cast<int>(pane));
}

void PreferencesPanelController::toolbarIconClicked(Pane pane)
{
    // Edits are committed while the old pane is still in place, before changeToView() takes it out
    // of the window.
    commitFieldBeingEdited();
    // A click has already checked the item; a direct call from code has not.
    if (QAction* item = toolbarItem(pane))
        item->setChecked(true);
    changeToView(pane);
}

void PreferencesPanelController::commitFieldBeingEdited()
{
    // Losing the focus makes a line edit report that editing is finished, so its text is handed on
    // before the binders are asked to commit.
    if (QWidget* focus = window()->focusWidget())
        focus->clearFocus();
    m_connectionsPane->commitEditing();
    if (m_defaultsBinder)
        m_defaultsBinder->commitEditing();
}

void PreferencesPanelController::changeToView(Pane pane)
{
    const auto tag = static_cast<qint64>(pane);
    QKLog::traceSelf(this, "changeToView", TraceGUILayout).logUsingFormat(u"Changing to preferences tab with tag: %ld", tag);
    QWidget* view = paneView(pane);
    // A missing view leaves the window and m_selectedPane as they were.
    if (!view)
        return;
    // The list is read again on each switch to this pane, so that it shows the script files
    // available now.
    if (pane == Pane::CallHandling)
        rereadScriptFiles();

    QWidget* current = m_preferencesWindow->centralWidget();
    // The frame, not the client area, keeps its place: a window at the top of the screen
    // keeps its title bar there.
    const QRect oldFrame = velmor::windowFrameRect(*m_preferencesWindow);
    const QSize currentSize = current && current != view ? current->size() : QSize(0, 0);
    QRect frame = oldFrame;
    if (current && current != view && current != m_paneHolder.get()) {
        // The traced figure is all of the frame's height that the old pane does not fill: a frame
        // 560 high around a pane 500 high gives 60.
        QKLog::traceSelf(this, "changeToView", TraceGUILayout)
            .logUsingFormat(u"toolBarHeight: %f", static_cast<double>(oldFrame.height() - currentSize.height()));
        frame = windowFrameForPane(oldFrame, currentSize, view->size());
    } else {
        // With no outgoing pane to measure against, the size is built from the view and the
        // toolbar: a view of 640 by 400 and a toolbar hint of 60 give 640 by 460 at the same top
        // left corner.
        frame = QRect(oldFrame.topLeft(), QSize(view->width(), view->height() + m_toolbar->sizeHint().height()));
    }
    if (current && current != view) {
        // Panes not shown wait in the hidden holder, which stays in the window.
        m_preferencesWindow->takeCentralWidget();
        current->hide();
        current->setParent(current == m_paneHolder.get() ? m_preferencesWindow.get() : m_paneHolder.get());
    }
    // Becoming the central widget can change the view's size. It is saved here and restored below,
    // because the next switch to this pane computes the frame from it.
    const QSize viewSize = view->size();
    m_preferencesWindow->setCentralWidget(view);
    view->show();
    // An explicit minimum size on the window could keep it from shrinking to a smaller pane.
    m_preferencesWindow->setMinimumSize(0, 0);
    velmor::setWindowFrameRect(*m_preferencesWindow, frame);
    view->resize(viewSize);
    m_selectedPane = pane;
    QKLog::traceSelf(this, "changeToView", TraceGUILayout)
        .logUsingFormat(u"tag=%ld, CHANGING preferences window frame (%@ -> %@)", tag,
                        u"%1 %2 %3 %4"_s.arg(oldFrame.x()).arg(oldFrame.y()).arg(oldFrame.width()).arg(oldFrame.height()),
                        u"%1 %2 %3 %4"_s.arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
    // The frame is read back because the window system may grant another one than was asked for.
    const QRect placed = velmor::windowFrameRect(*m_preferencesWindow);
    QKLog::traceSelf(this, "changeToView", TraceGUILayout)
        .logUsingFormat(u"new preferences window frame: %@",
                        u"%1 %2 %3 %4"_s.arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height()));
}

void PreferencesPanelController::windowDidResize(QSize previousSize)
{
    // Only a traced run pays for the call stacks; they tell a user's resize from the program's.
    if (!QKLog::traceKeyIsEnabled(TraceGUILayout))
        return;
    const QRect frame = velmor::windowFrameRect(*m_preferencesWindow);
    // The event arrives after the change, so the first frame is put together from the present
    // corner and the previous size.
    QKLog::traceSelf(this, "windowWillResize:toSize:", TraceGUILayout)
        .logUsingFormat(u"preferences window frame: %@, new frame: %@", velmor::describeFrame(QRect(frame.topLeft(), previousSize)),
                        velmor::describeFrame(frame));
    const QString callStack = velmor::currentCallStack();
    QKLog::traceSelf(this, "windowWillResize:toSize:", TraceGUILayout).logUsingFormat(u"%@", callStack);
    QKLog::traceSelf(this, "windowDidResize:", TraceGUILayout)
        .logUsingFormat(u"preferences window frame: %@", velmor::describeFrame(frame));
    QKLog::traceSelf(this, "windowDidResize:", TraceGUILayout).logUsingFormat(u"%@", callStack);
}

void PreferencesPanelController::rereadScriptFiles()
{
    // With no callback, or when the application cannot tell, the result is an empty list, and it
    // replaces the list held so far.
    const std::optional<QStringList> files = m_environment.availableScriptFiles ? m_environment.availableScriptFiles() : std::nullopt;
    setScriptFiles(files.value_or(QStringList()));
}

void PreferencesPanelController::toggleSoftwareUpdateMoreInfo()
{
    // The pane switches its own state and returns the change in height. The window follows only
    // while that pane is shown: a frame 420 high and a change of 80 give 500.
    const int change = m_softwareUpdatePane.toggleSoftwareUpdateMoreInfo();
    if (m_selectedPane != Pane::SoftwareUpdate)
        return;
    QRect frame = velmor::windowFrameRect(*m_preferencesWindow);
    frame.setHeight(frame.height() + change);
    velmor::setWindowFrameRect(*m_preferencesWindow, frame);
}

// ---- Showing and refreshing.

void PreferencesPanelController::showWindow()
{
    velmor::catchAtBoundary([this] {
        QKLog::traceSelf(this, "showWindow", TraceConfiguration).logUsingFormat(u"");
        // Every pane starts from the connections' settings as they are now: the editable
        // copies are replaced, so the one watched now is let go first.
        m_connectionsPane->stopObservingSelectedConnection();
        // Every connection gets a fresh copy, not just the selected one, so edits left over from
        // an earlier opening are not carried into this one.
        for (const std::shared_ptr<QKTelephonyConnection>& connection : connectionManager()->connectionList().connections())
            connection->updateDisplayConfiguration();
        m_connectionsPane->forgetSelectedConnection();
        updateUserInterface();
        WindowController::showWindow();
        // Set last, so that a pane asking through its callback during the first opening still gets
        // false.
        m_hasBeenOpenedPreviously = true;
    });
}

void PreferencesPanelController::updateUserInterface()
{
    QKLog::traceSelf(this, "updateUserInterface", TraceConfiguration).logUsingFormat(u"");
    // The bound settings are reloaded before the panes refresh.
    if (m_defaults)
        m_defaults->reload();
    updateConnectionList();
    m_contactSourcesPane->refresh();
    m_callHandlingPane->refresh();
}

void PreferencesPanelController::updateConnectionList()
{
    window(); // a window loaded now fills the list as it awakes
    m_connectionsPane->updateConnectionList();
}

void PreferencesPanelController::applicationWillBecomeActive()
{
    QKLog::traceSelf(this, "applicationWillBecomeActive", TraceConfiguration).logUsingFormat(u"");
    // This comes before the visibility test, so changed trace keys take effect even while the
    // window is hidden.
    QKLog::initializeTraceDefaultsDict();
    if (!window() || !window()->isVisible())
        return;
    // Other panes need no reading here, since changeToView() reads the files when Call Handling is
    // selected.
    if (callHandlingTabViewIsSelected())
        rereadScriptFiles();
    // Only what other programs may have changed meanwhile: the choices written on closing
    // (the LDAP password, the favourites group, the call script and its number format)
    // keep what the user made of them, for instance across the password dialog of the lock.
    if (m_defaults)
        m_defaults->reload();
    updateConnectionList();
    // The pane's refresh() would load the stored password over a typed one and clear the mark that
    // a group was chosen.
    m_contactSourcesPane->refreshFavoriteGroups();
    m_callHandlingPane->updateURISchemeHandlerGUI();
}

// ---- Closing.

void PreferencesPanelController::windowWillClose()
{
    velmor::catchAtBoundary([this] { applyOnClose(); });
}

void PreferencesPanelController::applyOnClose()
{
    QKLog::traceSelf(this, "windowWillClose", TraceConfiguration).logUsingFormat(u"");
    // The test comes before any commit, so a field still being edited is not written to the
    // settings either.
    if (m_environment.applicationIsShuttingDown && m_environment.applicationIsShuttingDown()) {
        QKLog::traceSelf(this, "windowWillClose", TraceConfiguration)
            .logUsingFormat(u"Application was quit while preferences panel was open - changes will not be saved");
        return;
    }
    // Pending edits must reach the editable copies first, because adaptToChangedConfigurations()
    // below works from the connections' settings.
    commitFieldBeingEdited();
    m_connectionsPane->commitAllEditing();
    connectionManager()->adaptToChangedConfigurations();

    m_contactSourcesPane->applyOnClose();
    m_callHandlingPane->applyOnClose();

    // Validation runs after the connections and both panes have applied their values, so it sees
    // the new settings.
    if (m_environment.validateSettingsAndConnections)
        m_environment.validateSettingsAndConnections();
    // Observers are told only after everything is written and validated, so they can read the
    // final settings.
    velmor::NotificationCenter::defaultCenter().post(velmor::Notification{kPreferencesWindowClosedNotification, this, {}, {}});
    connectionManager()->postDefaultConnectionChangedNotification();
}
