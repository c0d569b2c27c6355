#pragma once

// The dial window: an input field for a number or a name with the completion list under
// it, a disclosure triangle, a search spinner and a call button beside the field, the last
// called contact's number icons with the type and number that will be dialled, and the
// call history below them.
//
// The window is collapsed (its top part only, 69 points; the history list is hidden) or
// expanded (the top part and CalledContactListDisplayLineCount history lines of 18 points,
// plus 2). The state is kept in DialWindowState, the window's frame in "DialWindowFrame"
// (the top-left corner of the window manager's frame and the client area's size; written
// once a move or resize by the user has come to rest); a frame that lies on no screen any
// more is moved onto the main screen, and a title bar is always kept on a screen.
//
// Every outgoing call is placed here (makeCallToNumber(), makeCallToContact()) on the
// default connection; each dial attempt with a digit puts the contact at the top of the
// call history ("CalledContacts30.data" through the preferences manager).
//
// Made once with init() and the window's interface file; lives for the whole run. Main
// thread only.

#include "dialwindow/ContactTableView.h"
#include "dialwindow/DialWindowEnvironment.h"
#include "dialwindow/PhoneIconView.h"
#include "dialwindow/SearchSpinner.h"
#include "dialwindow/export.h"

#include "ui/window_controller.h"

#include "core/notification_center.h"
#include "core/scheduler.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QToolButton>

#include <memory>

class Contact;
class ContactSearchController;
class QAction;

class VELMOR_DIALWINDOW_EXPORT DialWindowController : public velmor::WindowController, public ContactTableViewDataSource {
public:
    DialWindowController();
    ~DialWindowController() override;

    // Reads the call history and loads the window, whose interface file names the views of
    // this library by their classes (registered with the interface files first); false when
    // the environment is null (no preferences manager) or the interface file cannot be
    // loaded (logged once).
    virtual bool init(std::shared_ptr<DialWindowEnvironment> environment, const QString& nibPath);
    // The completion list's results; set before the window is loaded.
    void setContactSearchController(std::shared_ptr<ContactSearchController> controller);

    // ---- The window
    void showDialWindow();
    void setDialWindowTitle(const QString& title);
    void toggleDialWindowState();
    // True collapses, false expands.
    void setDialWindowState(bool collapsed);
    bool dialWindowStateIsCollapsed() const { return m_dialWindowStateIsCollapsed; }
    // The menu items of the window: "Show Call History"/"Hide Call History", Copy and Delete,
    // for the Window and Edit menus. Their state and titles are checked again whenever
    // a menu holding them opens (validateMenuItems()) and whenever a key of the dial window
    // may be one of their shortcuts. Their object names: toggleCallHistoryMenuItem,
    // copyMenuItem, deleteMenuItem.
    QAction* toggleDialWindowStateAction() const { return m_toggleAction; }
    QAction* copyAction() const { return m_copyAction; }
    QAction* clearAction() const { return m_clearAction; }
    void validateMenuItems();
    void copy();
    void clear();

    // ---- Dialling
    void makeCallToNumber(const QString& number);
    void makeCallToContact(const std::shared_ptr<Contact>& contact);
    void makeCall();
    const std::shared_ptr<Contact>& lastCalledContact() const { return m_lastCalledContact; }
    void setLastCalledContact(const std::shared_ptr<Contact>& contact, bool doItQuietly);
    void selectedNumberChanged();

    // ---- The completion list
    void openCompletionWindow();
    void closeCompletionWindow();
    bool isCompletionWindowVisible() const { return m_isCompletionWindowVisible; }
    void updateCompletionWindow();
    void newUserInputSearchResultsAreAvailable();
    void contactCompletionEntrySelected();
    // The input field's commands ("insertNewline:", "cancel:", "complete:", "moveUp:",
    // "moveDown:", "moveLeft:", "moveRight:"); true when handled here.
    bool doCommandBySelector(const QString& command);
    void controlTextDidBeginEditing();
    void controlTextDidChange();

    // ---- The call history
    void addToCalledContacts(const std::shared_ptr<Contact>& contact);
    std::shared_ptr<Contact> selectedContactFromCalledContactsTable() const;
    const QList<std::shared_ptr<Contact>>& calledContacts() const { return m_calledContacts; }
    void calledContactsTableViewDoubleClicked();

    // ---- The search spinner
    void startedAsynchronousSearch();
    void completedAsynchronousSearch();
    int asyncSearchCount() const { return m_asyncSearchCount; }

    // ---- Views, for the window's keys and for tests
    QWidget* dialWindowWidget() const { return m_dialWindow; }
    QLineEdit* numberInputTextField() const { return m_numberInputText; }
    ContactTableView* calledContactsTableView() const { return m_calledContactsTableView; }
    ContactTableView* completionTableViewWidget() const { return m_completionTableView; }
    QWidget* completionWindowWidget() const { return m_completionWindow.get(); }
    PhoneIconView* phoneIconView() const { return m_phoneIconView; }
    QLabel* calledNumberDisplayTextLabel() const { return m_calledNumberDisplayText; }
    SearchSpinner* progressIndicatorView() const { return m_progressIndicator; }
    QToolButton* windowFrameSwitchButton() const { return m_windowFrameSwitch; }
    double dialWindowCollapsedHeight() const { return m_dialWindowCollapsedHeight; }
    // The window's height for a height of its content (the menu bar, when it has one, on top).
    int windowHeightForContentHeight(int contentHeight) const;

    // ContactTableViewDataSource: the history's rows.
    qsizetype numberOfRowsInTableView(const ContactTableView& table) const override;
    QString tableViewObjectValueForRow(const ContactTableView& table, qsizetype row) const override;
    std::shared_ptr<Contact> contactTableViewContactForRow(const ContactTableView& table, qsizetype row) const override;

    void windowDidBecomeKey() override;
    void windowDidResignKey() override;
    void windowWillClose() override;

protected:
    void awakeFromNib() override;

private:
    class WindowEvents;
    class ShortcutValidation;
    class CompletionDataSource;
    friend class WindowEvents;

    // The window's own key handling (keys that no view took).
    bool dialWindowKeyDown(int key);
    void windowDidMove();
    // `previousSize`: the window's size before the window system resized it.
    void windowDidResize(QSize previousSize);
    void windowWasMinimized();
    // `frame` is the frame's top-left (title bar included) with the client area's size.
    void setWindowFrame(const QRect& frame);
    void saveWindowFrame();
    // Once the user's move or resize has come to rest.
    void saveWindowFrameSoon();
    void saveWindowFramePending();
    void restoreWindowFrame();
    void saveCalledContacts();
    // The window's height less the menu bar's.
    int contentHeight() const;
    void beep() const;

    // Outlets, in the order of the window's fields.
    velmor::WindowOutlet<QWidget> m_dialWindow{this, QStringLiteral("dialWindow")};
    velmor::WindowOutlet<QLineEdit> m_numberInputText{this, QStringLiteral("numberInputText")};
    velmor::WindowOutlet<ContactTableView> m_calledContactsTableView{this, QStringLiteral("calledContactsTableView")};
    velmor::WindowOutlet<QToolButton> m_windowFrameSwitch{this, QStringLiteral("windowFrameSwitch")};
    velmor::WindowOutlet<PhoneIconView> m_phoneIconView{this, QStringLiteral("phoneIconView")};
    velmor::WindowOutlet<QLabel> m_calledNumberDisplayText{this, QStringLiteral("calledNumberDisplayText")};
    velmor::WindowOutlet<SearchSpinner> m_progressIndicator{this, QStringLiteral("progressIndicator")};
    // Sends makeCall(): the typed text, dialled as it stands.
    velmor::WindowOutlet<QAbstractButton> m_callButton{this, QStringLiteral("callButton")};
    std::unique_ptr<QWidget> m_completionWindow;
    velmor::WindowOutlet<QWidget> m_completionScrollView{this, QStringLiteral("completionScrollView")};
    ContactTableView* m_completionTableView = nullptr;
    std::shared_ptr<ContactSearchController> m_contactSearchController;
    double m_dialWindowCollapsedHeight = 0;
    bool m_dialWindowStateIsCollapsed = false;
    bool m_isCompletionWindowVisible = false;
    bool m_completionWindowWasOpenWhenDialWindowResignedKey = false;
    QPoint m_savedCollapsedDialWindowPosition{-1, -1};
    std::size_t m_previousUserInputSearchResultsCount = 0;
    std::shared_ptr<Contact> m_lastCalledContact;
    QList<std::shared_ptr<Contact>> m_calledContacts;
    int m_asyncSearchCount = 0;

    QAction* m_toggleAction = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_clearAction = nullptr;
    velmor::TimerHandle m_frameSaveTimer;
    std::shared_ptr<DialWindowEnvironment> m_environment;
    std::unique_ptr<CompletionDataSource> m_completionDataSource;
    std::unique_ptr<WindowEvents> m_windowEvents;
    std::unique_ptr<ShortcutValidation> m_shortcutValidation;
    std::shared_ptr<velmor::Alerts> m_alerts;
    bool m_settingFrame = false; // the frame changes of the state change are not the user's
    bool m_editing = false;
    int m_appliedMenuBarHeight = 0; // the menu bar's height when the state was last set
    // The context of the steps that search threads hand to the main thread: the steps
    // still queued when the controller goes are dropped with it. It outlives the search
    // observers, which the destructor removes first.
    QObject m_mainThreadSteps;
    velmor::ObserverToken m_resultsObserver;
    velmor::ObserverToken m_startedObserver;
    velmor::ObserverToken m_endedObserver;
};
