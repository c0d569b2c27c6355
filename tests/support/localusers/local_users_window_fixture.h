#pragma once

// The Local Users window on the real service: colleagues come from a DNS-SD whose network
// the test plays, calls go to a recording dial window, and the own line is a connection of
// the test plug-in, which can pick up calls ringing on colleagues' lines of its kind.

#include "local_users_fixture.h"

#include "localusers/ui/BonjourWindowController.h"

#include "telephony_test_support.h"

#include "core/bundle.h"

#include <QApplication>
#include <QTableView>

namespace velmor::test {

class RecordingDialing final : public BonjourWindowDialing {
public:
    void setLastCalledContact(const std::shared_ptr<Contact>& contact, bool quietly) override
    {
        lastCalled = contact;
        quiet = quietly;
    }
    void makeCallToContact(const std::shared_ptr<Contact>& contact) override
    {
        dialled.append(contact ? contact->selectedNumberString().value_or(QString()) : QString());
    }

    std::shared_ptr<Contact> lastCalled;
    bool quiet = true;
    QStringList dialled;
};

class LocalUsersWindowFixture : public LocalUsersServiceFixture {
protected:
    static inline const QByteArray kTestLine = "org.velmor.test.TestLine";

    LocalUsersWindowFixture()
    {
        // The program's strings and pictures.
        Bundle::setMainBundle(Bundle::bundleWithPath(QStringLiteral(VELMOR_PROGRAM_BUNDLE)));
        testLine = makeConnection(testLinePlugin(), testLineSettings({{QStringLiteral("connectionID"), Value(QStringLiteral("id-t"))},
                                                                      {QStringLiteral("serviceID"), Value(QStringLiteral("svc-own"))},
                                                                      {QStringLiteral("canDivert"), Value(true)}}));
        testLine->setConnectionNumber(QStringLiteral("0001"));
        connections.append(testLine);
    }
    ~LocalUsersWindowFixture() override { controller.reset(); }

    BonjourWindowController& open(QSize size = QSize(380, 200))
    {
        server->startBonjourServer();
        controller = std::make_unique<BonjourWindowController>();
        BonjourWindowEnvironment environment;
        environment.server = server;
        environment.connections = [this] { return connections; };
        EXPECT_TRUE(controller->initWithDialWindowController(&dialing, environment,
                                                             QStringLiteral(VELMOR_PROGRAM_BUNDLE "/Resources/BonjourWindow.ui")));
        controller->window()->resize(size);
        controller->showWindow();
        return *controller;
    }
    // Draws every visible row, as a repaint does.
    void paint() { controller->window()->grab(); }
    int rowOf(const QString& name) const
    {
        for (qsizetype row = 0; row < controller->numberOfRows(); ++row)
            if (controller->contactAtIndex(row)->name() == name)
                return static_cast<int>(row);
        return -1;
    }
    void doubleClick(int row)
    {
        QTableView* table = controller->contactView();
        const QModelIndex index = table->model()->index(row, 0);
        if (row >= 0)
            table->selectRow(row);
        emit table->doubleClicked(index);
    }

    RecordingDialing dialing;
    std::shared_ptr<QKTelephonyConnection> testLine;
    std::unique_ptr<BonjourWindowController> controller;
};

} // namespace velmor::test
