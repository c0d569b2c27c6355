#pragma once

// The Local Users window: the colleagues that the Local Users service has found, one row
// each, sorted by name (BonjourCell draws a row). It follows the service's
// kBonjourContactsDidChangeNotification. A double click on a row picks up a call ringing
// on one of the colleague's lines through an own connection that can divert it, or else
// dials the colleague's default line through the dial window.
//
// Where Local Users cannot run (no DNS-SD here), a line above the rows says why.
//
// The window is the interface file "BonjourWindow": a QTableView named `contactView`.
// Loading it sets BonjourWindowState; the user closing it clears it. Its frame is kept
// in the user default "BonjourWindow Frame". Main thread only.

#include "localusers/BonjourServer.h"
#include "localusers/ui/BonjourCell.h"
#include "localusers/settings_keys.h"

#include "ui/window_controller.h"

#include "core/notification_center.h"

#include <QLabel>
#include <QTableView>

#include <functional>
#include <memory>

class QKTelephonyConnection;

// What the window asks of the dial window, which places its calls.
class BonjourWindowDialing {
public:
    virtual ~BonjourWindowDialing() = default;
    virtual void setLastCalledContact(const std::shared_ptr<Contact>& contact, bool quietly) = 0;
    // Dials the contact's selected number on the default connection.
    virtual void makeCallToContact(const std::shared_ptr<Contact>& contact) = 0;
};

struct BonjourWindowEnvironment {
    std::shared_ptr<BonjourServer> server;
    // The own connections, in list order: the ones that may pick a call up.
    std::function<QList<std::shared_ptr<QKTelephonyConnection>>()> connections;

    // The program's: the shared service and the connection manager's list.
    static BonjourWindowEnvironment standard();
};

class BonjourWindowController : public velmor::WindowController {
public:
    static inline const QString kWindowStateKey = velmor::settings::BonjourWindowState;
    static inline const QString kFrameKey = velmor::settings::BonjourWindowFrame;
    static constexpr int kRowHeight = 38;

    BonjourWindowController();
    ~BonjourWindowController() override;

    // `dialWindowController` is not owned and must outlive the controller. Nothing is
    // loaded yet.
    virtual bool initWithDialWindowController(BonjourWindowDialing* dialWindowController, BonjourWindowEnvironment environment,
                                              const QString& nibPath);

    // The colleague of a row: the service's contacts sorted by name ignoring letter case,
    // taken anew at each call; null past the end.
    std::shared_ptr<Contact> contactAtIndex(qsizetype row) const;
    qsizetype numberOfRows() const;
    void handleBonjourContactsChanged(const velmor::Notification& notification);
    // Picks up or dials for the selected row (see the class comment).
    void contactTableViewDoubleClicked();

    QTableView* contactView() const { return m_contactView.get(); }
    // The cell that drew the rows.
    const BonjourCell& cell() const { return m_cell; }
    // The line that says why Local Users cannot run; hidden while it can.
    QLabel* statusLine() const { return m_statusLine; }

    bool windowShouldClose() override;
    void windowWillClose() override;

protected:
    void awakeFromNib() override;

private:
    class Rows;
    class RowDelegate;
    friend class RowDelegate;

    // Gives the cell the row's picture and contact.
    void willDisplayCell(qsizetype row);
    bool pickUp(const Contact& contact);
    void dial(const std::shared_ptr<Contact>& contact);

    BonjourWindowDialing* m_dialWindowController = nullptr;
    velmor::WindowOutlet<QTableView> m_contactView{this, QStringLiteral("contactView")};
    BonjourWindowEnvironment m_environment;
    BonjourCell m_cell;
    QLabel* m_statusLine = nullptr; // owned by the window
    void updateStatusLine();
    std::unique_ptr<Rows> m_rows;
    std::unique_ptr<RowDelegate> m_delegate;
    velmor::ObserverToken m_contactsObserver; // last: removed before anything it reaches
};
