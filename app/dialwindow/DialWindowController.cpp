#include "dialwindow/DialWindowController.h"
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
#include "contacts/ContactSearchNotifications.h"
#include "contacts/trace_keys.h"
#include "contacts/SearchResultsDisplayTable.h"

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyNotifications.h"
#include "QKTelephony/QKTelephonyNumberConverter.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "foundation/QKLog.h"

#include "ui/qt_alerts.h"
#include "ui/window_frame.h"

#include "core/bundle.h"
#include "core/call_stack.h"
#include "core/exception.h"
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

using namespace dialwindow;

namespace {

const QString kDialWindowState = DialWindowState;
const QString kDisplayLineCount = CalledContactListDisplayLineCount;
const QString kListLimit = CalledContactListLimit;
const QString kCompletionListDisplayMaxSize = CompletionListDisplayMaxSize;
const QString kAllowSecondCall = AllowSecondCallOnActiveConnection;
const QString kDialWindowFrame = DialWindowFrame;
// A drag moves and resizes the window many times a second: its frame is stored once the
// window has held still this long (or when it closes or is minimised).
constexpr double kFrameSaveDelaySeconds = 0.5;

// The program's text for `key`; `english` where its strings have none.
QString localized(const QString& key, const QString& english)
{
    const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, english) : english;
}

QString localized(const QString& text)
{
    return localized(text, text);
}

QString describe(const QRect& rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QString describe(QSize size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

QString describe(QPoint point)
{
    return QStringLiteral("{%1, %2}").arg(point.x()).arg(point.y());
}

velmor::UserDefaults& defaults()
{
    return velmor::UserDefaults::standard();
}

// A setting's integer, with its built-in value where none is registered.
std::int64_t integerSetting(const QString& key, std::int64_t builtIn)
{
    const velmor::Value value = defaults().objectForKey(key);
    return value.isNull() ? builtIn : value.integerValue();
}

bool containsDecimalDigit(const std::optional<QString>& text)
{
    return text && std::any_of(text->cbegin(), text->cend(), [](QChar c) { return c.isDigit(); });
}

} // namespace

// The completion table's rows: the contact search's current results for the typed text.
class DialWindowController::CompletionDataSource final : public ContactTableViewDataSource, public SearchResultsDisplayTable {
public:
    explicit CompletionDataSource(DialWindowController& owner)
        : m_owner(owner)
    {}

    qsizetype numberOfRowsInTableView(const ContactTableView&) const override
    {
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
        bool used = false;
        velmor::catchAtBoundary([&] { used = handle(watched, event); });
        return used;
    }

private:
    bool handle(QObject* watched, QEvent* event)
    {
        if (watched == m_owner.m_numberInputText.get())
            return handleInputField(event);
        switch (event->type()) {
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
        if (event->type() == QEvent::FocusOut) {
            m_owner.m_editing = false;
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        QString command;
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
        if (event->type() == QEvent::ShortcutOverride && m_owner.m_dialWindow) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == m_owner.m_dialWindow.get())
                velmor::catchAtBoundary([this] { m_owner.validateMenuItems(); });
        }
        return false;
    }

private:
    DialWindowController& m_owner;
};

DialWindowController::DialWindowController() = default;

DialWindowController::~DialWindowController()
{
    m_frameSaveTimer.cancel();
    if (m_shortcutValidation && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(m_shortcutValidation.get());
    m_alive.reset();
    m_endedObserver.reset();
    m_startedObserver.reset();
    m_resultsObserver.reset();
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
    QKLog::forTraceKey(TraceStartup).logUsingFormat(u"");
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
    m_completionDataSource = std::make_unique<CompletionDataSource>(*this);
    m_windowEvents = std::make_unique<WindowEvents>(*this);
    // Every call goes through the window's views: without them (a broken install) there is
    // no dial window at all. The loader has said why, once.
    return window() != nullptr;
}

void DialWindowController::setContactSearchController(std::shared_ptr<ContactSearchController> controller)
{
    if (m_contactSearchController)
        m_contactSearchController->setSearchResultsDisplayTable(nullptr);
    m_contactSearchController = std::move(controller);
    if (m_contactSearchController)
        m_contactSearchController->setSearchResultsDisplayTable(m_completionDataSource.get());
}

void DialWindowController::awakeFromNib()
{
    QKLog::forTraceKey(TraceStartup).logUsingFormat(u"");
    const int collapsed = static_cast<int>(m_dialWindowCollapsedHeight);
    m_dialWindow->setWindowFlag(Qt::Window);
    m_alerts = m_environment->alerts ? m_environment->alerts : std::make_shared<velmor::QtAlerts>(m_dialWindow);

    m_phoneIconView = new PhoneIconView(m_phoneIconViewFrame);
    auto* iconLayout = new QVBoxLayout(m_phoneIconViewFrame);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(m_phoneIconView);
    QObject::connect(m_phoneIconView, &PhoneIconView::selectedNumberChanged, m_phoneIconView, [this] { selectedNumberChanged(); });
    connectAction(m_phoneIconView, &PhoneIconView::dialRequested, [this] { makeCallToContact(m_lastCalledContact); });

    m_calledContactsTableView = new ContactTableView(m_calledContactsTableViewFrame);
    auto* historyLayout = new QVBoxLayout(m_calledContactsTableViewFrame);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    historyLayout->addWidget(m_calledContactsTableView);
    m_calledContactsTableView->setDataSource(this);
    connectAction(m_calledContactsTableView, &ContactTableView::doubleAction, [this] { calledContactsTableViewDoubleClicked(); });

    // The popup: frameless, above the other windows, never active, so the field keeps typing.
    m_completionWindow = std::make_unique<QWidget>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    m_completionWindow->setObjectName(QStringLiteral("completionWindow"));
    m_completionWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    m_completionWindow->setFocusPolicy(Qt::NoFocus);
    m_completionWindow->setGeometry(-1000, -1000, 100, 100);
    auto* popupLayout = new QVBoxLayout(m_completionWindow.get());
    popupLayout->setContentsMargins(0, 0, 0, 0);
    m_completionScrollView->setParent(m_completionWindow.get());
    popupLayout->addWidget(m_completionScrollView);
    m_completionScrollView->setVisible(true);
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
    m_progressIndicator = new SearchSpinner(m_progressIndicatorFrame);
    auto* spinnerLayout = new QVBoxLayout(m_progressIndicatorFrame);
    spinnerLayout->setContentsMargins(1, 1, 1, 1);
    spinnerLayout->addWidget(m_progressIndicator);
    m_progressIndicator->hide();

    m_toggleAction = new QAction(localized(QStringLiteral("Show Call History")), m_dialWindow);
    m_toggleAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connectAction(m_toggleAction, &QAction::triggered, [this] { toggleDialWindowState(); });
    m_copyAction = new QAction(localized(QStringLiteral("Copy")), m_dialWindow);
    m_copyAction->setShortcut(QKeySequence::Copy);
    m_copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connectAction(m_copyAction, &QAction::triggered, [this] { copy(); });
    m_clearAction = new QAction(localized(QStringLiteral("Delete")), m_dialWindow);
    connectAction(m_clearAction, &QAction::triggered, [this] { clear(); });
    m_dialWindow->addActions({m_toggleAction, m_copyAction, m_clearAction});
    m_shortcutValidation = std::make_unique<ShortcutValidation>(*this);
    QCoreApplication::instance()->installEventFilter(m_shortcutValidation.get());
    connectAction(m_callButton.get(), &QAbstractButton::clicked, [this] { makeCall(); });

    QObject::connect(m_numberInputText.get(), &QLineEdit::textEdited, m_numberInputText.get(), [this] {
        velmor::catchAtBoundary([this] {
            if (!m_editing) {
                m_editing = true;
                controlTextDidBeginEditing();
            }
            controlTextDidChange();
        });
    });
    m_numberInputText->installEventFilter(m_windowEvents.get());
    m_dialWindow->installEventFilter(m_windowEvents.get());

    m_dialWindow->setMinimumSize(m_dialWindow->minimumWidth(), windowHeightForContentHeight(collapsed));
    restoreWindowFrame();

    if (defaults().objectForKey(kDialWindowState).isNull() || defaults().boolForKey(kDialWindowState)) {
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"dialWindow shall be collapsed:");
        setDialWindowState(true);
    } else {
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"dialWindow shall be expanded. First collapse:");
        // The top edge stays where it was: in screen coordinates that is the origin.
        m_savedCollapsedDialWindowPosition = velmor::windowFrameRect(*m_dialWindow).topLeft();
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"current frame: %@, new _savedCollapsedDialWindowPosition = %@",
                                                     describe(velmor::windowFrameRect(*m_dialWindow)),
                                                     describe(m_savedCollapsedDialWindowPosition));
        setDialWindowState(true);
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"Then expand:");
        setDialWindowState(false);
    }

    // A search thread hands its step over without waiting: the controller may be going
    // away on the main thread, which waits for that very delivery to end.
    const std::weak_ptr<int> alive = m_alive;
    const auto onMain = [this, alive](void (DialWindowController::*step)()) {
        if (velmor::isMainThread()) {
            (this->*step)();
            return;
        }
        velmor::performOnMainThread(
            [this, alive, step] {
                if (alive.lock())
                    (this->*step)();
            },
            false);
    };
    velmor::NotificationCenter& centre = velmor::NotificationCenter::defaultCenter();
    m_resultsObserver = centre.addObserver(kUserInputSearchResultsAvailableNotification, nullptr,
                                           [this](const velmor::Notification&) { newUserInputSearchResultsAreAvailable(); });
    m_startedObserver = centre.addObserver(kUserInputSearchStartedNotification, nullptr, [onMain](const velmor::Notification&) {
        onMain(&DialWindowController::startedAsynchronousSearch);
    });
    m_endedObserver = centre.addObserver(kUserInputSearchEndedNotification, nullptr, [onMain](const velmor::Notification&) {
        onMain(&DialWindowController::completedAsynchronousSearch);
    });
}

// ---- The window

int DialWindowController::windowHeightForContentHeight(int contentHeight) const
{
    const QLayout* layout = m_dialWindow ? m_dialWindow->layout() : nullptr;
    const QWidget* menuBar = layout ? layout->menuBar() : nullptr;
    return contentHeight + (menuBar ? menuBar->sizeHint().height() : 0);
}

int DialWindowController::contentHeight() const
{
    return m_dialWindow->height() - windowHeightForContentHeight(0);
}

void DialWindowController::setWindowFrame(const QRect& frame)
{
    const bool wasSetting = m_settingFrame;
    m_settingFrame = true;
    velmor::setWindowFrameRect(*m_dialWindow, frame);
    m_settingFrame = wasSetting;
    saveWindowFrame();
}

void DialWindowController::saveWindowFrameSoon()
{
    m_frameSaveTimer.cancel();
    velmor::Scheduler& scheduler = m_environment->scheduler ? *m_environment->scheduler : velmor::Scheduler::main();
    const std::weak_ptr<int> alive = m_alive;
    m_frameSaveTimer = scheduler.schedule(kFrameSaveDelaySeconds, [this, alive] {
        if (alive.lock())
            velmor::catchAtBoundary([this] { saveWindowFrame(); });
    });
}

void DialWindowController::saveWindowFrame()
{
    m_frameSaveTimer.cancel();
    if (!m_dialWindow)
        return;
    const QRect frame = velmor::windowFrameRect(*m_dialWindow);
    defaults().setObject(kDialWindowFrame,
                         QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

void DialWindowController::restoreWindowFrame()
{
    const velmor::Value saved = defaults().objectForKey(kDialWindowFrame);
    const QStringList parts = saved.isNull() ? QStringList() : saved.stringValue().value_or(QString()).split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok)
            return;
    }
    QRect frame(numbers[0], numbers[1], std::max(numbers[2], 1), std::max(numbers[3], 1));
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        frame = frameOnScreens(frame, screens, primary->availableGeometry());
    setWindowFrame(frame);
}

void DialWindowController::showDialWindow()
{
    velmor::catchAtBoundary([this] {
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"[dialWindow makeKeyAndOrderFront:self]");
        if (m_dialWindow && windowHeightForContentHeight(0) != m_appliedMenuBarHeight) {
            // A menu bar came (or went) since the frame was set: the same state, taller.
            m_dialWindow->setMinimumSize(m_dialWindow->minimumWidth(),
                                         windowHeightForContentHeight(static_cast<int>(m_dialWindowCollapsedHeight)));
            setDialWindowState(m_dialWindowStateIsCollapsed);
        }
        showWindow();
    });
}

void DialWindowController::setDialWindowTitle(const QString& title)
{
    if (QWidget* shown = window())
        shown->setWindowTitle(title);
}

void DialWindowController::toggleDialWindowState()
{
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"");
    setDialWindowState(!m_windowFrameSwitch->isChecked());
}

void DialWindowController::setDialWindowState(bool collapsed)
{
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"setting dial window state to %d", static_cast<int>(collapsed));
    const int collapsedHeight = static_cast<int>(m_dialWindowCollapsedHeight);
    const QRect current = velmor::windowFrameRect(*m_dialWindow);
    const int maxWidth = m_dialWindow->maximumWidth();
    QKLog::forTraceKey(Trace5085).logUsingFormat(
        u"minWindowSize=%@; maxWindowSize=%@; frame=%@",
        describe(QSize(m_dialWindow->minimumWidth(), windowHeightForContentHeight(collapsedHeight))), describe(m_dialWindow->maximumSize()),
        describe(current));
    m_appliedMenuBarHeight = windowHeightForContentHeight(0);
    closeCompletionWindow();
    const int listHeight = m_calledContactsTableViewFrame ? m_calledContactsTableViewFrame->height() : 0;
    if (collapsed) {
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"set state to dialWindowStateCollapsed...");
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"existing newFrameSizeOfScrollView.height before window collapsing: %f",
                                                     static_cast<double>(listHeight));
        QPoint origin = current.topLeft();
        if (m_savedCollapsedDialWindowPosition != QPoint(-1, -1)) {
            origin = m_savedCollapsedDialWindowPosition;
            QKLog::forTraceKey(Trace5085).logUsingFormat(u"_savedCollapsedDialWindowPosition=%@", describe(origin));
        }
        // The list leaves the window with its focus: a zero-height row may still draw the
        // edge of a style's frame, and the keys would go on reaching a list out of sight.
        if (m_dialWindow->focusWidget() == m_calledContactsTableView)
            m_numberInputText->setFocus();
        m_calledContactsTableViewFrame->hide();
        const QRect frame(origin, QSize(current.width(), windowHeightForContentHeight(collapsedHeight)));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"[dialWindow setFrame:%@ display:YES]", describe(frame));
        setWindowFrame(frame);
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"setting maxWindowSize.height to minWindowSize.height (%f)",
                                                     static_cast<double>(collapsedHeight));
        m_dialWindow->setMaximumSize(maxWidth, windowHeightForContentHeight(collapsedHeight));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"[dialWindow setMaxSize:%@]", describe(m_dialWindow->maximumSize()));
        QWidget::setTabOrder(m_numberInputText, m_phoneIconView);
        m_dialWindowStateIsCollapsed = true;
    } else {
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"set state to dialWindowStateExpanded...");
        m_savedCollapsedDialWindowPosition = current.topLeft();
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"(2) current frame: %@, new _savedCollapsedDialWindowPosition = %@",
                                                     describe(current), describe(m_savedCollapsedDialWindowPosition));
        const std::int64_t lines = integerSetting(kDisplayLineCount, 15);
        const std::int64_t limit = integerSetting(kListLimit, 15);
        const int newHeight = expandedHeight(collapsedHeight, lines);
        const int maxHeight = expandedHeight(collapsedHeight, limit);
        QKLog::forTraceKey(Trace5085).logUsingFormat(
            u"dialWindowCollapsedHeight=%d; DIAL_WINDOW_LIST_BORDER_HEIGHT=%d; DIAL_WINDOW_LIST_LINE_HEIGHT=%d", collapsedHeight,
            DIAL_WINDOW_LIST_BORDER_HEIGHT, DIAL_WINDOW_LIST_LINE_HEIGHT);
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"calledContactListDisplayLineCount=%d; calledContactListLimit=%d",
                                                     static_cast<int>(std::max<std::int64_t>(lines, 1)),
                                                     static_cast<int>(std::max<std::int64_t>(limit, 1)));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"newHeight=%d; maxHeight=%d", newHeight, maxHeight);
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"existing newFrameSizeOfScrollView.height before window expansion: %f",
                                                     static_cast<double>(listHeight));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"setting maxWindowSize.height to maxHeight (%d)", maxHeight);
        m_dialWindow->setMaximumSize(maxWidth, windowHeightForContentHeight(maxHeight));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"[dialWindow setMaxSize:%@]", describe(m_dialWindow->maximumSize()));
        const QScreen* screen = m_dialWindow->screen();
        const QRect screenFrame = screen ? screen->geometry() : QRect();
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"setting frame.size.height to newHeight (%d)", newHeight);
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"newHeight = %f, currentHeight=%f", static_cast<double>(newHeight),
                                                     static_cast<double>(current.height()));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"[[[dialWindow screen] frame]:%@]", describe(screenFrame));
        // The whole frame, the window manager's border below the client area included,
        // stays on the screen.
        const int decorations = m_dialWindow->frameGeometry().height() - m_dialWindow->height();
        QRect frame =
            resizedKeepingTop(current.adjusted(0, 0, 0, decorations), windowHeightForContentHeight(newHeight) + decorations, screenFrame);
        frame.setHeight(frame.height() - decorations);
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"newOriginY = %f, frame.origin.y=%f", static_cast<double>(frame.y()),
                                                     static_cast<double>(current.y()));
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"[dialWindow setFrame:%@ display:YES]", describe(frame));
        m_calledContactsTableViewFrame->show();
        setWindowFrame(frame);
        QWidget::setTabOrder(m_numberInputText, m_calledContactsTableView);
        m_dialWindowStateIsCollapsed = false;
    }
    // After the frame: the frames set here never change the stored line count.
    m_windowFrameSwitch->setChecked(collapsed);
    m_windowFrameSwitch->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    defaults().setObject(kDialWindowState, velmor::Value(collapsed));
    validateMenuItems();
}

void DialWindowController::windowDidResize(QSize previousSize)
{
    if (m_settingFrame || !m_dialWindow)
        return;
    // The window system has resized the window already: the size it took is the size the
    // user asked for, and the height is snapped here, before the frame is read.
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"");
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"currentSize = %@; newSize=%@", describe(previousSize), describe(m_dialWindow->size()));
    closeCompletionWindow();
    const int collapsedHeight = static_cast<int>(m_dialWindowCollapsedHeight);
    const int height = contentHeight();
    const bool collapsed = m_windowFrameSwitch->isChecked();
    const int wanted = collapsed ? collapsedHeight : snappedExpandedHeight(collapsedHeight, height);
    const QSize returned(m_dialWindow->width(), windowHeightForContentHeight(wanted));
    QKLog::forTraceKey(Trace5085).logUsingFormat(collapsed ? u"dialWindowStateCollapsed: newSize.height=%f"
                                                           : u"dialWindowStateExpanded: newSize.height=%f",
                                                 static_cast<double>(returned.height()));
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"returning %@", describe(returned));
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"dialWindowFrame: %@", describe(velmor::windowFrameRect(*m_dialWindow)));
    if (wanted != height) {
        QRect frame = velmor::windowFrameRect(*m_dialWindow);
        frame.setHeight(windowHeightForContentHeight(wanted));
        setWindowFrame(frame);
    }
    const int lineCount = lineCountForHeight(collapsedHeight, wanted);
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"[windowFrameSwitch state]=%d; newLineCount=%d",
                                                 static_cast<int>(m_windowFrameSwitch->isChecked()), lineCount);
    // A one-line list is not stored.
    // Written when it changes: a drag resizes the window many times a second.
    const velmor::Value count(static_cast<qint64>(lineCount));
    if (!m_windowFrameSwitch->isChecked() && lineCount >= 2 && defaults().objectForKey(kDisplayLineCount) != count) {
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"calledContactListDisplayLineCount=%d", lineCount);
        defaults().setObject(kDisplayLineCount, count);
    }
    saveWindowFrameSoon();
}

void DialWindowController::windowDidMove()
{
    if (m_settingFrame || !m_dialWindow)
        return;
    closeCompletionWindow();
    // Collapsed or expanded, the collapsed window keeps this top edge.
    const QRect frame = velmor::windowFrameRect(*m_dialWindow);
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"dialWindowFrame: %@", describe(frame));
    // Who moved the window (the user, the window manager, the program) is what this line is for.
    if (QKLog::traceKeyIsEnabled(Trace5085))
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"%@", velmor::currentCallStack());
    m_savedCollapsedDialWindowPosition = frame.topLeft();
    QKLog::forTraceKey(Trace5085).logUsingFormat(m_dialWindowStateIsCollapsed
                                                     ? u"(1) current frame: %@, new _savedCollapsedDialWindowPosition = %@"
                                                     : u"(2) current frame: %@, new _savedCollapsedDialWindowPosition = %@",
                                                 describe(frame), describe(m_savedCollapsedDialWindowPosition));
    saveWindowFrameSoon();
}

void DialWindowController::windowWasMinimized()
{
    closeCompletionWindow();
    saveWindowFramePending();
}

void DialWindowController::windowWillClose()
{
    closeCompletionWindow();
    saveWindowFramePending();
}

void DialWindowController::saveWindowFramePending()
{
    if (m_frameSaveTimer.isActive())
        saveWindowFrame();
}

void DialWindowController::validateMenuItems()
{
    if (!m_toggleAction)
        return;
    m_toggleAction->setText(
        localized(m_windowFrameSwitch->isChecked() ? QStringLiteral("Show Call History") : QStringLiteral("Hide Call History")));
    const bool historyFocused = m_dialWindow->focusWidget() == m_calledContactsTableView;
    m_clearAction->setEnabled(historyFocused);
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
    if (!contact)
        return;
    QGuiApplication::clipboard()->setText(contact->descriptionOfSelectedNumber().value_or(QString()));
}

void DialWindowController::clear()
{
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"");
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
            m_phoneIconView->update();
            selectedNumberChanged();
        }
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: clear(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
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
    QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"");
    const std::shared_ptr<Contact> contact = Contact::contactWithUserInput(cleanedNumberText(number));
    closeCompletionWindow();
    setLastCalledContact(contact, false);
    makeCallToContact(contact);
}

void DialWindowController::makeCall()
{
    QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"");
    const std::shared_ptr<Contact> contact = Contact::contactWithUserInput(cleanedNumberText(m_numberInputText->text()));
    closeCompletionWindow();
    makeCallToContact(contact);
}

void DialWindowController::makeCallToContact(const std::shared_ptr<Contact>& contact)
{
    if (!contact)
        return;
    QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"contact: '%@'", contact->description());
    showDialWindow();
    if (m_phoneIconView)
        m_phoneIconView->setFocus(Qt::OtherFocusReason);
    // A record (a colleague's, a directory's) may carry anything: only its cleaned text
    // reaches the line and the call points.
    const std::optional<QString> selected = contact->selectedNumberString();
    const std::optional<QString> number = selected ? std::optional<QString>(cleanedNumberText(*selected)) : std::nullopt;
    if (!containsDecimalDigit(number)) {
        beep();
        QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"no decimal digits - not dialing");
        return;
    }
    const std::shared_ptr<QKTelephonyConnection> connection =
        m_environment->defaultConnection ? m_environment->defaultConnection() : nullptr;
    if (!defaults().boolForKey(kAllowSecondCall) && connection && connection->hasCall()) {
        QKLog::log(QStringLiteral("outbound call ongoing - not dialing"));
    } else if (!connection) {
        QKLog::logWithFormat(u"no connection to call contact: %@", contact->description());
        velmor::Alert alert;
        alert.messageText = localized(QStringLiteral("Connection Error"));
        alert.informativeText =
            localized(QStringLiteral("No connection selected for calling"), QStringLiteral("No connection selected for calling."));
        m_alerts->show(alert);
    } else {
        const QString original = *number;
        const QString toDial = QKTelephonyNumberConverter::removeErroneousZeroPrefixFromInternationalNumber(original, connection.get());
        if (toDial != original) {
            QKLog::forTraceKeyThreshold(TraceNumberConversion, 1)
                .logUsingFormat(u"Remove superfluous '(0)': \"%@\"->\"%@\"", original, toDial);
        }
        m_calledNumberDisplayText->setText(
            QStringLiteral("%1: %2").arg(contact->localizedTypeOfSelectedNumber().value_or(QString()), toDial));
        try {
            connection->makeCallTo(toDial);
            if (m_environment->noteCallForNumber)
                m_environment->noteCallForNumber(toDial);
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (...) {
            const velmor::Exception caught = velmor::currentException();
            QKLog::forTraceKey(TraceTelephonyConnections).logUsingFormat(u"Caught exception: %@ / %@", caught.name(), caught.reason());
            connection->disconnect();
            velmor::NotificationCenter::defaultCenter().post(QString(QKConnectionDidCloseNotification), connection.get());
        }
    }
    addToCalledContacts(contact);
    QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"method completed");
}

void DialWindowController::setLastCalledContact(const std::shared_ptr<Contact>& contact, bool doItQuietly)
{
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
    m_calledNumberDisplayText->setText(
        QStringLiteral("%1: %2").arg(m_lastCalledContact->localizedTypeOfSelectedNumber().value_or(QString()),
                                     m_lastCalledContact->selectedNumberString().value_or(QString())));
}

void DialWindowController::beep() const
{
    if (m_environment->beep)
        m_environment->beep();
}

// ---- The completion list

void DialWindowController::openCompletionWindow()
{
    QKLog::forTraceKey(TraceSearchVerbose).logUsingFormat(u"");
    m_completionTableView->selectRow(-1);
    m_completionWindow->show();
    m_completionWindow->raise();
    m_isCompletionWindowVisible = true;
}

void DialWindowController::closeCompletionWindow()
{
    QKLog::forTraceKey(TraceSearchVerbose).logUsingFormat(u"");
    if (m_completionWindow)
        m_completionWindow->hide();
    m_isCompletionWindowVisible = false;
}

void DialWindowController::updateCompletionWindow()
{
    QKLog::forTraceKey(TraceSearchVerbose).logUsingFormat(u"");
    const std::size_t count = m_contactSearchController ? m_contactSearchController->currentUserInputSearchResultsCount() : 0;
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"completionItemsCount=%d", static_cast<int>(count));
    m_completionTableView->reloadData();
    m_completionTableView->selectRow(0);
    if (m_isCompletionWindowVisible && count == m_previousUserInputSearchResultsCount)
        return;
    const auto maxRows = static_cast<std::size_t>(std::max<std::int64_t>(integerSetting(kCompletionListDisplayMaxSize, 8), 0));
    const std::size_t rows = std::min(count, maxRows);
    const auto tableRows = static_cast<int>(m_completionTableView->numberOfRows());
    QKLog::forTraceKey(Trace5085).logUsingFormat(
        u"completionTableViewRowCount=%d, newCompletionTableViewRowCount=%d, completionListDisplayMaxSize=%d", tableRows, tableRows,
        static_cast<int>(maxRows));
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"newCompletionTableViewRowCount=%d", static_cast<int>(rows));
    const auto heightFor = [](std::size_t n) {
        return n == 0 ? 0
                      : static_cast<int>(n) * ContactTableView::kRowHeight +
                            (static_cast<int>(n) + 1) * ContactTableView::kVerticalIntercellSpacing;
    };
    const QRect field(m_numberInputText->mapToGlobal(QPoint(0, 0)), m_numberInputText->size());
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"popupFrame=%@",
                                                 describe(QRect(m_numberInputText->mapTo(m_dialWindow, QPoint(0, 0)), field.size())));
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"dialWindowFrame=%@", describe(velmor::windowFrameRect(*m_dialWindow)));
    QRect popup(field.x(), field.bottom() + 1, field.width() + 2, heightFor(rows));
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"completionWindowFrame=%@", describe(popup));
    const QRect fullSize(field.x(), field.bottom() + 1, field.width() + 2, heightFor(maxRows));
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"maxCompletionWindowFrame=%@", describe(fullSize));
    const QScreen* screen = m_dialWindow->screen();
    if (screen && !screen->availableGeometry().contains(fullSize)) {
        popup.moveTop(field.top() - popup.height()); // above the field
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"completionWindowFrame=%@", describe(popup));
    }
    m_completionWindow->setGeometry(popup);
}

void DialWindowController::newUserInputSearchResultsAreAvailable()
{
    QKLog::forTraceKey(TraceSearchVerbose).logUsingFormat(u"");
    if (!m_completionWindow)
        return;
    updateCompletionWindow();
    if (!m_isCompletionWindowVisible) {
        openCompletionWindow();
        // Opening clears the selection; the list shows its first row selected once filled.
        m_completionTableView->selectRow(-1);
    }
}

void DialWindowController::contactCompletionEntrySelected()
{
    const qsizetype row = m_completionTableView->selectedRow();
    if (row < 0 || !m_contactSearchController)
        return;
    const std::shared_ptr<Contact> result = m_contactSearchController->currentUserInputSearchResultAtIndex(static_cast<std::size_t>(row));
    if (!result)
        return;
    if (!containsDecimalDigit(result->selectedNumberString())) {
        beep();
        return;
    }
    setLastCalledContact(result, false);
    closeCompletionWindow();
    QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"");
    makeCallToContact(result);
}

bool DialWindowController::doCommandBySelector(const QString& command)
{
    if (!m_isCompletionWindowVisible) {
        if (command != u"insertNewline:")
            return false;
        if (m_lastCalledContact) {
            QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"return key without visible completion list");
            makeCallToContact(m_lastCalledContact);
            m_dialWindow->setFocus(Qt::OtherFocusReason);
        } else {
            controlTextDidChange();
        }
        return true;
    }
    const qsizetype selected = m_completionTableView->selectedRow();
    const qsizetype rows = m_completionTableView->numberOfRows();
    if (command == u"cancel:" || command == u"complete:") {
        closeCompletionWindow();
        return true;
    }
    if (command == u"insertNewline:") {
        if (selected < 0 || !m_contactSearchController)
            return false;
        const std::shared_ptr<Contact> result =
            m_contactSearchController->currentUserInputSearchResultAtIndex(static_cast<std::size_t>(selected));
        if (result && containsDecimalDigit(result->selectedNumberString())) {
            setLastCalledContact(result, false);
            closeCompletionWindow();
            m_dialWindow->setFocus(Qt::OtherFocusReason);
            QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"return key with visible completion list");
            makeCallToContact(result);
        } else {
            beep();
        }
        return true;
    }
    if (command == u"moveDown:") {
        if (selected == rows - 1)
            return false;
        m_completionTableView->selectRow(selected < 0 ? 0 : selected + 1);
        return true;
    }
    if (command == u"moveUp:") {
        if (selected <= 0)
            return false;
        m_completionTableView->selectRow(selected - 1);
        return true;
    }
    if (command == u"moveLeft:")
        return m_completionTableView->selectNextNumberToLeft();
    if (command == u"moveRight:")
        return m_completionTableView->selectNextNumberToRight();
    return false;
}

void DialWindowController::controlTextDidBeginEditing()
{
    m_calledNumberDisplayText->clear();
}

void DialWindowController::controlTextDidChange()
{
    QKLog::forTraceKey(TraceSearchVerbose).logUsingFormat(u"");
    if (!m_contactSearchController)
        return;
    m_previousUserInputSearchResultsCount = m_contactSearchController->currentUserInputSearchResultsCount();
    if (m_lastCalledContact) {
        m_phoneIconView->setContact(nullptr);
        m_calledNumberDisplayText->clear();
        setLastCalledContact(nullptr, true);
    }
    // The contact sources hold short input back for their typing delay.
    m_contactSearchController->searchForContactsWithUserInput(m_numberInputText->text());
}

void DialWindowController::windowDidBecomeKey()
{
    if (!m_numberInputText)
        return;
    m_numberInputText->selectAll();
    if (m_completionWindowWasOpenWhenDialWindowResignedKey) {
        updateCompletionWindow();
        openCompletionWindow();
        m_completionTableView->selectRow(0);
        m_completionWindowWasOpenWhenDialWindowResignedKey = false;
    }
}

void DialWindowController::windowDidResignKey()
{
    if (m_isCompletionWindowVisible) {
        closeCompletionWindow();
        m_completionWindowWasOpenWhenDialWindowResignedKey = true;
    }
}

// ---- The call history

void DialWindowController::addToCalledContacts(const std::shared_ptr<Contact>& contact)
{
    if (!contact)
        return;
    const std::shared_ptr<Contact> entry = contact->copy();
    m_calledContacts.removeIf([&](const std::shared_ptr<Contact>& existing) { return existing && existing->isEqualToContact(*contact); });
    m_calledContacts.prepend(entry);
    if (m_calledContacts.size() > integerSetting(kListLimit, 15))
        m_calledContacts.removeLast();
    if (m_calledContactsTableView) {
        m_calledContactsTableView->reloadData();
        QKLog::forTraceKey(Trace5085).logUsingFormat(u"selecting row 0");
        m_calledContactsTableView->selectRow(0);
    }
    saveCalledContacts();
}

void DialWindowController::saveCalledContacts()
{
    m_environment->preferencesManager->saveCalledContacts(m_calledContacts);
}

std::shared_ptr<Contact> DialWindowController::selectedContactFromCalledContactsTable() const
{
    const qsizetype row = m_calledContactsTableView ? m_calledContactsTableView->selectedRow() : -1;
    return row >= 0 && row < m_calledContacts.size() ? m_calledContacts.at(row) : nullptr;
}

void DialWindowController::calledContactsTableViewDoubleClicked()
{
    QKLog::forTraceKey(Trace5085).logUsingFormat(u"");
    const std::shared_ptr<Contact> entry = selectedContactFromCalledContactsTable();
    if (!entry)
        return;
    setLastCalledContact(entry, false);
    QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"");
    makeCallToContact(entry);
    entry->selectLastCalledNumber();
    saveCalledContacts();
}

qsizetype DialWindowController::numberOfRowsInTableView(const ContactTableView&) const
{
    return m_calledContacts.size();
}

QString DialWindowController::tableViewObjectValueForRow(const ContactTableView&, qsizetype row) const
{
    if (row < 0 || row >= m_calledContacts.size())
        return {};
    return m_calledContacts.at(row)->descriptionOfSelectedNumber().value_or(QString());
}

std::shared_ptr<Contact> DialWindowController::contactTableViewContactForRow(const ContactTableView&, qsizetype row) const
{
    return row >= 0 && row < m_calledContacts.size() ? m_calledContacts.at(row) : nullptr;
}

// ---- The search spinner

void DialWindowController::startedAsynchronousSearch()
{
    const int before = m_asyncSearchCount++;
    if (before < 0)
        return;
    QKLog::forTraceKey(TraceProgressView).logUsingFormat(u"starting animation (%d)", m_asyncSearchCount);
    if (m_progressIndicator)
        m_progressIndicator->show();
}

void DialWindowController::completedAsynchronousSearch()
{
    const int before = m_asyncSearchCount--;
    if (before >= 2) {
        QKLog::forTraceKey(TraceProgressView).logUsingFormat(u"continuing animation (%d)", m_asyncSearchCount);
        return;
    }
    QKLog::forTraceKey(TraceProgressView).logUsingFormat(u"stopping animation (%d)", m_asyncSearchCount);
    if (m_progressIndicator)
        m_progressIndicator->hide();
}
