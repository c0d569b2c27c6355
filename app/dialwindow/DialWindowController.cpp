/*
 * Builds the dial window from its interface file, routes its events and menu actions, and places
 * calls. init prepares the state that awakeFromNib relies on; awakeFromNib wires the views, builds
 * the completion popup and starts listening for search notifications. Keys pass through
 * WindowEvents, and dialling ends in makeCallToContact, which checks the number, asks the
 * environment for a connection and adds the contact to the history. setLastCalledContact keeps
 * m_lastCalledContact in step with the field, the icon view and the number display. Filters,
 * observers and data sources point back at the controller, so the destructor undoes them.
 */
#include "dialwindow/DialWindowController.h"
#include "dialwindow/dial_window_support.h"
#include "dialwindow/number_text.h"

#include "dialwindow/PhoneIconView.h"
#include "dialwindow/SearchSpinner.h"
#include "dialwindow/dial_window_geometry.h"
#include "dialwindow/trace_keys.h"
#include "dialwindow/settings_keys.h"

#include "connections/PreferencesManager.h"
#include "connections/trace_keys.h"
#include "connections/settings_keys.h"
#include "contacts/Contact.h"
#include "contacts/ContactSearchController.h"
#include "contacts/contact_search_notifications.h"
#include "contacts/trace_keys.h"
#include "contacts/SearchResultsDisplayTable.h"

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyNotifications.h"
#include "QKTelephony/QKTelephonyNumberConverter.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "foundation/QKLog.h"
#include "foundation/string_extensions.h"

#include "ui/interface_file.h"
#include "ui/qt_alerts.h"
#include "ui/window_frame.h"

#include "core/bundle.h"
#include "core/call_stack.h"
#include "core/declared_settings.h"
#include "core/exception.h"
#include "core/frame_text.h"
#include "core/main_thread.h"
#include "core/user_defaults.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

using namespace velmor::settings;
using namespace velmor::trace;

// The window's making, its menu items and keys, and dialling; the geometry, the completion
// list and the call history have files of their own.

using namespace dialwindow;

namespace {

// The window's own views, which its interface file names by their classes. Once a run:
// the names stay registered.
void registerViewClasses()
{
    // The initialiser of a function's static runs on the first call only, and C++ guarantees that
    // across threads too.
    static const bool registered = [] {
        using velmor::InterfaceFile;
        InterfaceFile::registerWidgetClass(QStringLiteral("ContactTableView"),
                                           [](QWidget* parent) -> QWidget* { return new ContactTableView(parent); });
        InterfaceFile::registerWidgetClass(QStringLiteral("PhoneIconView"),
                                           [](QWidget* parent) -> QWidget* { return new PhoneIconView(parent); });
        InterfaceFile::registerWidgetClass(QStringLiteral("SearchSpinner"),
                                           [](QWidget* parent) -> QWidget* { return new SearchSpinner(parent); });
        return true;
    }();
    (void)registered;
}

} // namespace

// The completion table's rows: the contact search's current results for the typed text.
class DialWindowController::CompletionDataSource final : public ContactTableViewDataSource, public SearchResultsDisplayTable {
public:
    // Keeps only a reference to the owner and asks it for the search at each call, so
    // setContactSearchController can swap the search without giving the table a new data source.
    explicit CompletionDataSource(DialWindowController& owner)
        : m_owner(owner)
    {}

    qsizetype numberOfRowsInTableView(const ContactTableView&) const override
    {
        // No search controller means an empty table, not an error; one may be set after the window
        // is built, or taken away again.
        return search() ? static_cast<qsizetype>(search()->numberOfRowsInTableView()) : 0;
    }
    QString tableViewObjectValueForRow(const ContactTableView&, qsizetype row) const override
    {
        return search() ? search()->tableViewObjectValueForRow(row).value_or(QString()) : QString();
    }
    std::shared_ptr<Contact> contactTableViewContactForRow(const ContactTableView&, qsizetype row) const override
    {
        return search() ? search()->contactTableViewContactForRow(row) : nullptr;
    }
    // -1 stands for no selection, and is also the answer while the table does not exist.
    qsizetype selectedRow() const override { return m_owner.m_completionTableView ? m_owner.m_completionTableView->selectedRow() : -1; }
    int numberOfColumns() const override
    {
        return m_owner.m_completionTableView && m_owner.m_completionTableView->model()
                   ? m_owner.m_completionTableView->model()->columnCount()
                   : 0;
    }
    QRect frame() const override { return m_owner.m_completionTableView ? m_owner.m_completionTableView->geometry() : QRect(); }

private:
    ContactSearchController* search() const { return m_owner.m_contactSearchController.get(); }
    DialWindowController& m_owner;
};

// The dial window's and the input field's events that the controller answers.
class DialWindowController::WindowEvents final : public QObject {
public:
    explicit WindowEvents(DialWindowController& owner)
        : m_owner(owner)
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // If an exception cuts the handler short, used is still false and the event goes on to its
        // widget. Exceptions have to stop here because Qt does not support throwing through its
        // event delivery.
        bool used = false;
        velmor::catchAtBoundary([&] { used = handle(watched, event); });
        return used;
    }

private:
    bool handle(QObject* watched, QEvent* event)
    {
        // One filter serves two widgets: what is not the input field is the dial window, since
        // awakeFromNib installs it on those two.
        if (watched == m_owner.m_numberInputText.get())
            return handleInputField(event);
        switch (event->type()) {
        // Only a key press can be used up. The window still has to process its own moves, resizes
        // and state changes, so those end in false.
        case QEvent::KeyPress: return m_owner.dialWindowKeyDown(static_cast<QKeyEvent*>(event)->key());
        case QEvent::Move: m_owner.windowDidMove(); break;
        case QEvent::Resize: m_owner.windowDidResize(static_cast<QResizeEvent*>(event)->oldSize()); break;
        case QEvent::WindowStateChange:
            if (m_owner.m_dialWindow->isMinimized())
                m_owner.windowWasMinimized();
            break;
        default: break;
        }
        return false;
    }

    bool handleInputField(QEvent* event)
    {
        // Leaving the field ends the editing session, so the next typed character runs
        // controlTextDidBeginEditing again and clears the number shown from the last call.
        if (event->type() == QEvent::FocusOut) {
            m_owner.m_editing = false;
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        QString command;
        // Keys become the command names that doCommandBySelector compares with; a key without one
        // goes straight to the field as ordinary typing.
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: command = QStringLiteral("insertNewline:"); break;
        case Qt::Key_Escape: command = QStringLiteral("cancel:"); break;
        case Qt::Key_Up: command = QStringLiteral("moveUp:"); break;
        case Qt::Key_Down: command = QStringLiteral("moveDown:"); break;
        case Qt::Key_Left: command = QStringLiteral("moveLeft:"); break;
        case Qt::Key_Right: command = QStringLiteral("moveRight:"); break;
        default: return false;
        }
        // An arrow key or Escape that was not handled keeps its usual effect: with the list
        // closed, Left moves the cursor.
        const bool handled = m_owner.doCommandBySelector(command);
        // Return that nobody handled ends there: the window's own Return would dial.
        return handled || command == u"insertNewline:";
    }

    DialWindowController& m_owner;
};

// Qt looks a key up among the enabled shortcuts only: the Edit items' state must be right
// before that, not just when the window last changed its state. The focus widget hears
// of a key as a shortcut candidate (ShortcutOverride) first.
class DialWindowController::ShortcutValidation final : public QObject {
public:
    explicit ShortcutValidation(DialWindowController& owner)
        : m_owner(owner)
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // This filter sits on the application and sees the events of its other windows too, so the
        // cheap type test comes first and the window test leaves keys meant for other windows
        // alone.
        if (event->type() == QEvent::ShortcutOverride && m_owner.m_dialWindow) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == m_owner.m_dialWindow.get())
                velmor::catchAtBoundary([this] { m_owner.validateMenuItems(); });
        }
        // The event is only looked at: using it up would keep the focus widget from claiming the
        // key for itself.
        return false;
    }

private:
    DialWindowController& m_owner;
};

DialWindowController::DialWindowController() = default;

// Registrations are undone while the members they use still exist. The null tests cover an init
// that failed before the window or its helpers were made.
DialWindowController::~DialWindowController()
{
    m_frameSaveTimer.cancel();
    if (m_shortcutValidation && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(m_shortcutValidation.get());
    m_endedObserver.reset();
    m_startedObserver.reset();
    m_resultsObserver.reset();
    // The search is shared and may outlive this object, so it must not keep its pointer to
    // m_completionDataSource.
    if (m_contactSearchController)
        m_contactSearchController->setSearchResultsDisplayTable(nullptr);
    if (m_dialWindow)
        m_dialWindow->removeEventFilter(m_windowEvents.get());
    if (m_numberInputText)
        m_numberInputText->removeEventFilter(m_windowEvents.get());
    if (m_completionTableView)
        m_completionTableView->setDataSource(nullptr);
    if (m_calledContactsTableView)
        m_calledContactsTableView->setDataSource(nullptr);
}

bool DialWindowController::init(std::shared_ptr<DialWindowEnvironment> environment, const QString& nibPath)
{
    // The classes must be known before the interface file is read, or its custom views could not
    // be made.
    registerViewClasses();
    QKLog::traceSelf(this, "init", TraceStartup).logUsingFormat(u"");
    // preferencesManager is required, as it is used below without a test. The alerts,
    // defaultConnection, noteCallForNumber and beep may be empty and are tested where they are
    // used.
    if (!environment || !environment->preferencesManager)
        return false;
    if (!initWithWindowNibPath(nibPath))
        return false;
    m_environment = std::move(environment);
    m_calledContacts = m_environment->preferencesManager->loadCalledContacts();
    m_savedCollapsedDialWindowPosition = QPoint(-1, -1);
    m_asyncSearchCount = 0;
    m_dialWindowCollapsedHeight = kDialWindowCollapsedHeight;
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"11.x: dialWindowCollapsedHeight=%f", m_dialWindowCollapsedHeight);
    // Both helpers, like the environment and the collapsed height above, must be in place before
    // awakeFromNib runs, since it uses them without a test.
    m_completionDataSource = std::make_unique<CompletionDataSource>(*this);
    m_windowEvents = std::make_unique<WindowEvents>(*this);
    // Every call goes through the window's views: without them (a broken install) there is
    // no dial window at all. The loader has said why, once.
    return window() != nullptr;
}

void DialWindowController::setContactSearchController(std::shared_ptr<ContactSearchController> controller)
{
    // The old search lets go of the data source before it is replaced. Passing the same controller
    // again just sets the pointer anew, and passing null leaves the completion list empty.
    if (m_contactSearchController)
        m_contactSearchController->setSearchResultsDisplayTable(nullptr);
    m_contactSearchController = std::move(controller);
    // The data source is made in init, so this belongs after init; earlier, the search would be
    // handed a null table.
    if (m_contactSearchController)
        m_contactSearchController->setSearchResultsDisplayTable(m_completionDataSource.get());
}

void DialWindowController::awakeFromNib()
{
    QKLog::traceSelf(this, "awakeFromNib", TraceStartup).logUsingFormat(u"");
    const int collapsed = static_cast<int>(m_dialWindowCollapsedHeight);
    m_dialWindow->setWindowFlag(Qt::Window);
    // makeCallToContact uses m_alerts without a test, so when the environment brings none, one is
    // made for this window.
    m_alerts = m_environment->alerts ? m_environment->alerts : std::make_shared<velmor::QtAlerts>(m_dialWindow);

    // The view is also the connection's context object, so the connection ends with the view.
    QObject::connect(m_phoneIconView.get(), &PhoneIconView::selectedNumberChanged, m_phoneIconView.get(),
                     [this] { selectedNumberChanged(); });
    connectAction(m_phoneIconView.get(), &PhoneIconView::dialRequested, [this] { makeCallToContact(m_lastCalledContact); });

    // The controller answers for the call history itself. The completion list needs a data source
    // of its own because both tables ask through the same interface.
    m_calledContactsTableView->setDataSource(this);
    connectAction(m_calledContactsTableView.get(), &ContactTableView::doubleAction, [this] { calledContactsTableViewDoubleClicked(); });

    // The popup: frameless, above the other windows, never active, so the field keeps typing.
    m_completionWindow = std::make_unique<QWidget>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    m_completionWindow->setObjectName(QStringLiteral("completionWindow"));
    m_completionWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    m_completionWindow->setFocusPolicy(Qt::NoFocus);
    // A placeholder until updateCompletionWindow sets the real frame, which has to happen before
    // the list is opened.
    m_completionWindow->setGeometry(-1000, -1000, 100, 100);
    auto* popupLayout = new QVBoxLayout(m_completionWindow.get());
    popupLayout->setContentsMargins(0, 0, 0, 0);
    m_completionScrollView->setParent(m_completionWindow.get());
    popupLayout->addWidget(m_completionScrollView);
    // Changing a widget's parent hides it in Qt, so the scroll view must be made visible again; it
    // appears on screen only once the popup is shown.
    m_completionScrollView->setVisible(true);
    // Ignoring the vertical size hint leaves the height to updateCompletionWindow; otherwise the
    // view's own hint could keep the popup taller than a list of one or two rows.
    m_completionScrollView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_completionTableView = new ContactTableView(m_completionScrollView);
    m_completionTableView->setFocusPolicy(Qt::NoFocus);
    m_completionTableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* completionLayout = new QVBoxLayout(m_completionScrollView);
    completionLayout->setContentsMargins(0, 0, 0, 0);
    completionLayout->addWidget(m_completionTableView);
    m_completionTableView->setDataSource(m_completionDataSource.get());
    connectAction(m_completionTableView, &ContactTableView::doubleAction, [this] { contactCompletionEntrySelected(); });
    m_isCompletionWindowVisible = false;

    m_windowFrameSwitch->setArrowType(Qt::DownArrow);
    connectAction(m_windowFrameSwitch.get(), &QToolButton::clicked, [this] {
        // The button has flipped its own state already: on is collapsed.
        setDialWindowState(m_windowFrameSwitch->isChecked());
    });
    m_calledNumberDisplayText->clear();
    m_progressIndicator->hide();

    m_toggleAction = new QAction(QKFoundation::localizedString(QStringLiteral("Show Call History")), m_dialWindow);
    m_toggleAction->setObjectName(QStringLiteral("toggleCallHistoryMenuItem"));
    m_toggleAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connectAction(m_toggleAction, &QAction::triggered, [this] { toggleDialWindowState(); });
    m_copyAction = new QAction(QKFoundation::localizedString(QStringLiteral("Copy")), m_dialWindow);
    m_copyAction->setObjectName(QStringLiteral("copyMenuItem"));
    m_copyAction->setShortcut(QKeySequence::Copy);
    // Limits the shortcut to times when the focus is in the dial window, so Copy in another window
    // of the application is not caught here.
    m_copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connectAction(m_copyAction, &QAction::triggered, [this] { copy(); });
    // This action has no shortcut of its own: the Delete and Backspace keys reach clear() through
    // dialWindowKeyDown.
    m_clearAction = new QAction(QKFoundation::localizedString(QStringLiteral("Delete")), m_dialWindow);
    m_clearAction->setObjectName(QStringLiteral("deleteMenuItem"));
    connectAction(m_clearAction, &QAction::triggered, [this] { clear(); });
    // Being a child of the window is not enough for an action's shortcut to work; it must also be
    // added to a widget.
    m_dialWindow->addActions({m_toggleAction, m_copyAction, m_clearAction});
    m_shortcutValidation = std::make_unique<ShortcutValidation>(*this);
    // Installed on the application because a ShortcutOverride goes to whichever widget has the
    // focus, not to the window.
    QCoreApplication::instance()->installEventFilter(m_shortcutValidation.get());
    connectAction(m_callButton.get(), &QAbstractButton::clicked, [this] { makeCall(); });

    // textEdited, unlike textChanged, is sent for the user's edits only. setLastCalledContact can
    // therefore fill the field without starting a search, which would drop the contact it has just
    // set.
    QObject::connect(m_numberInputText.get(), &QLineEdit::textEdited, m_numberInputText.get(), [this] {
        velmor::catchAtBoundary([this] {
            // The first edit since the field last lost the focus opens an editing session;
            // WindowEvents resets the flag on FocusOut.
            if (!m_editing) {
                m_editing = true;
                controlTextDidBeginEditing();
            }
            controlTextDidChange();
        });
    });
    m_numberInputText->installEventFilter(m_windowEvents.get());
    m_dialWindow->installEventFilter(m_windowEvents.get());

    // The collapsed height is a content height and is converted to a window height before it
    // becomes the lower limit; the minimum width stays as it was.
    m_dialWindow->setMinimumSize(m_dialWindow->minimumWidth(), windowHeightForContentHeight(collapsed));
    restoreWindowFrame();

    // True means collapsed. The other branch collapses as well and only then expands, so both pass
    // through the same state.
    if (velmor::declaredBool({dialWindowSettingsKeys}, DialWindowState)) {
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"dialWindow shall be collapsed:");
        setDialWindowState(true);
    } else {
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"dialWindow shall be expanded. First collapse:");
        // The top edge stays where it was: in screen coordinates that is the origin.
        m_savedCollapsedDialWindowPosition = velmor::windowFrameRect(*m_dialWindow).topLeft();
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"current frame: %@, new _savedCollapsedDialWindowPosition = %@",
                                                     velmor::describeFrame(velmor::windowFrameRect(*m_dialWindow)),
                                                     describe(m_savedCollapsedDialWindowPosition));
        setDialWindowState(true);
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"Then expand:");
        setDialWindowState(false);
    }

    // A search thread hands its step over without waiting: the controller may be going
    // away on the main thread, which waits for that very delivery to end.
    const auto onMain = [this](void (DialWindowController::*step)()) {
        // The steps change m_asyncSearchCount and the spinner. Running them on the main thread
        // keeps the count free of locks and the widget on the thread Qt requires.
        velmor::performOnMainThread(
            &m_mainThreadSteps, [this, step] { (this->*step)(); }, false);
    };
    velmor::NotificationCenter& centre = velmor::NotificationCenter::defaultCenter();
    m_resultsObserver = centre.addObserver(kUserInputSearchResultsAvailableNotification, nullptr,
                                           [this](const velmor::Notification&) { newUserInputSearchResultsAreAvailable(); });
    // The observers outlive this function, so onMain is copied into them; it carries nothing but
    // this.
    m_startedObserver = centre.addObserver(kUserInputSearchStartedNotification, nullptr, [onMain](const velmor::Notification&) {
        onMain(&DialWindowController::startedAsynchronousSearch);
    });
    m_endedObserver = centre.addObserver(kUserInputSearchEndedNotification, nullptr, [onMain](const velmor::Notification&) {
        onMain(&DialWindowController::completedAsynchronousSearch);
    });
}

void DialWindowController::validateMenuItems()
{
    // The three actions are made together in awakeFromNib, so this one test stands for all of
    // them.
    if (!m_toggleAction)
        return;
    // A checked switch means collapsed, and the title names what the command would do next:
    // checked gives Show, unchecked gives Hide.
    m_toggleAction->setText(QKFoundation::localizedString(m_windowFrameSwitch->isChecked() ? QStringLiteral("Show Call History")
                                                                                           : QStringLiteral("Hide Call History")));
    const bool historyFocused = m_dialWindow->focusWidget() == m_calledContactsTableView;
    m_clearAction->setEnabled(historyFocused);
    // With the list open, its marked row decides. Otherwise Copy is off only when the history has
    // the focus and no row selected; with the focus elsewhere, the history's selection does not
    // count.
    if (m_isCompletionWindowVisible)
        m_copyAction->setEnabled(m_completionTableView->selectedRow() >= 0);
    else
        m_copyAction->setEnabled(!historyFocused || m_calledContactsTableView->selectedRow() >= 0);
}

void DialWindowController::copy()
{
    std::shared_ptr<Contact> contact;
    if (m_isCompletionWindowVisible)
        contact = m_lastCalledContact;
    else if (m_dialWindow->focusWidget() == m_calledContactsTableView)
        contact = selectedContactFromCalledContactsTable();
    // With no contact to copy, the clipboard keeps what it had.
    if (!contact)
        return;
    QGuiApplication::clipboard()->setText(contact->descriptionOfSelectedNumber().value_or(QString()));
}

void DialWindowController::clear()
{
    QKLog::traceSelf(this, "clear", Trace5085).logUsingFormat(u"");
    // The row is checked against the list as well as for -1: with 5 entries only rows 0 to 4 may
    // reach removeAt. The table is reloaded after the removal, and the shortened list is saved at
    // once.
    const qsizetype row = m_calledContactsTableView->selectedRow();
    if (row < 0 || row >= m_calledContacts.size())
        return;
    m_calledContacts.removeAt(row);
    m_calledContactsTableView->reloadData();
    saveCalledContacts();
}

bool DialWindowController::dialWindowKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (m_lastCalledContact) {
            if (key == Qt::Key_Left)
                m_lastCalledContact->selectNextNumberToLeft();
            else
                m_lastCalledContact->selectNextNumberToRight();
            // The contact was changed directly, not through the icon view, so the view is
            // repainted and the number text refreshed by hand. The next Return dials the newly
            // selected number.
            m_phoneIconView->update();
            selectedNumberChanged();
        }
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: clear(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return takes the history's selected entry if the history has the focus, else the last
        // contact, else it searches for the typed text. A focused history without a selection does
        // nothing; it does not fall back to the last contact.
        if (m_dialWindow->focusWidget() == m_calledContactsTableView) {
            if (const std::shared_ptr<Contact> entry = selectedContactFromCalledContactsTable()) {
                QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"return key in calledContactsTableView");
                makeCallToContact(entry);
            }
        } else if (m_lastCalledContact) {
            QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"return key (lastCalledContact)");
            makeCallToContact(m_lastCalledContact);
        } else {
            controlTextDidChange();
        }
        return true;
    default: return false;
    }
}

// ---- Dialling

void DialWindowController::makeCallToNumber(const QString& number)
{
    QKLog::traceSelf(this, "makeCallToNumber", TraceOutboundCalls).logUsingFormat(u"");
    const std::shared_ptr<Contact> contact = Contact::contactWithUserInput(cleanedNumberText(number));
    closeCompletionWindow();
    // Done before the call because it writes the selected number into the display, which
    // makeCallToContact then replaces with the number as dialled.
    setLastCalledContact(contact, false);
    makeCallToContact(contact);
}

void DialWindowController::makeCall()
{
    QKLog::traceSelf(this, "makeCall", TraceOutboundCalls).logUsingFormat(u"");
    // Unlike makeCallToNumber, this does not set m_lastCalledContact, so the field keeps the text
    // as typed.
    const std::shared_ptr<Contact> contact = Contact::contactWithUserInput(cleanedNumberText(m_numberInputText->text()));
    closeCompletionWindow();
    makeCallToContact(contact);
}

void DialWindowController::makeCallToContact(const std::shared_ptr<Contact>& contact)
{
    if (!contact)
        return;
    QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"contact: '%@'", contact->description());
    // The window is brought up before the checks, so a beep or an alert comes with the dial window
    // in view. Moving the focus to the icon view also ends an editing session in the field.
    showDialWindow();
    if (m_phoneIconView)
        m_phoneIconView->setFocus(Qt::OtherFocusReason);
    // A record (a colleague's, a directory's) may carry anything: only its cleaned text
    // reaches the line and the call points.
    const std::optional<QString> selected = contact->selectedNumberString();
    const std::optional<QString> number = selected ? std::optional<QString>(cleanedNumberText(*selected)) : std::nullopt;
    // Digits are looked for in the cleaned text, the one that would be dialled. A missing number
    // must count as having none, because *number is read below without a further test. Returning
    // here also keeps the contact out of the history.
    if (!containsDecimalDigit(number)) {
        beep();
        QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"no decimal digits - not dialing");
        return;
    }
    const std::shared_ptr<QKTelephonyConnection> connection =
        m_environment->defaultConnection ? m_environment->defaultConnection() : nullptr;
    // A running call blocks a new one unless the setting allows it, and this is logged without an
    // alert. With no connection the condition is false and the next branch reports it.
    if (!defaults().boolForKey(AllowSecondCallOnActiveConnection) && connection && connection->hasCall()) {
        QKLog::log(QStringLiteral("outbound call ongoing - not dialing"));
    } else if (!connection) {
        QKLog::logWithFormat(u"no connection to call contact: %@", contact->description());
        velmor::Alert alert;
        alert.messageText = QKFoundation::localizedString(QStringLiteral("Connection Error"));
        alert.informativeText = QKFoundation::localizedString(QStringLiteral("No connection selected for calling"),
                                                              QStringLiteral("No connection selected for calling."));
        m_alerts->show(alert);
    } else {
        const QString original = *number;
        const QString toDial = QKTelephonyNumberConverter::removeErroneousZeroPrefixFromInternationalNumber(original, connection.get());
        if (toDial != original) {
            QKLog::forTraceKeyThreshold(TraceNumberConversion, 1)
                .logUsingFormat(u"Remove superfluous '(0)': \"%@\"->\"%@\"", original, toDial);
        }
        // Shows the number after conversion, so it may differ from what selectedNumberChanged
        // displayed. With no type known, 123 appears as ": 123".
        m_calledNumberDisplayText->setText(
            QStringLiteral("%1: %2").arg(contact->localizedTypeOfSelectedNumber().value_or(QString()), toDial));
        try {
            connection->makeCallTo(toDial);
            // Reached only if makeCallTo did not throw, so a failed attempt is not noted.
            if (m_environment->noteCallForNumber)
                m_environment->noteCallForNumber(toDial);
        } catch (abi::__forced_unwind&) {
            // The GNU C++ runtime cancels a thread by unwinding with this type; a catch (...) that
            // swallowed it would abort the process, so it is passed on first.
            throw;
        } catch (...) {
            const velmor::Exception caught = velmor::currentException();
            QKLog::forTraceKey(TraceTelephonyConnections).logUsingFormat(u"Caught exception: %@ / %@", caught.name(), caught.reason());
            // The connection is closed before observers are told so. The local shared pointer
            // keeps it alive through the post, even if an observer drops its own.
            connection->disconnect();
            velmor::NotificationCenter::defaultCenter().post(QString(QKConnectionDidCloseNotification), connection.get());
        }
    }
    // All three branches arrive here, so a contact whose call was held back, had no connection or
    // failed with an exception is still handed to the history.
    addToCalledContacts(contact);
    QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"method completed");
}

void DialWindowController::setLastCalledContact(const std::shared_ptr<Contact>& contact, bool doItQuietly)
{
    // Assigned before the views are touched, because selectedNumberChanged reads it. The quiet
    // form stops after this line and leaves the views to the caller.
    m_lastCalledContact = contact;
    if (doItQuietly || !m_dialWindow)
        return;
    m_phoneIconView->setContact(contact);
    m_numberInputText->setText(contact ? contact->descriptionOfContact().value_or(QString()) : QString());
    selectedNumberChanged();
}

void DialWindowController::selectedNumberChanged()
{
    if (!m_calledNumberDisplayText)
        return;
    if (!m_lastCalledContact) {
        m_calledNumberDisplayText->clear();
        return;
    }
    // Both parts go in with a single arg call, so a "%2" inside the contact's own text is not
    // taken for a placeholder.
    m_calledNumberDisplayText->setText(
        QStringLiteral("%1: %2").arg(m_lastCalledContact->localizedTypeOfSelectedNumber().value_or(QString()),
                                     m_lastCalledContact->selectedNumberString().value_or(QString())));
}

void DialWindowController::beep() const
{
    // The sound is optional; without one, a refused number is simply not dialled.
    if (m_environment->beep)
        m_environment->beep();
}
