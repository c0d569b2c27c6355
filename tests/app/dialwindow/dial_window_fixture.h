#pragma once

// A private world for the dial window: fresh settings and Library folders, a preferences
// manager for the call history, a connection manager whose one line, of the test plug-in
// loaded from the bundle's PlugIns folder, is the default connection (the numbers it
// dials are recorded from the events it reports), alerts and beeps recorded, and a
// contact search over a table source whose typing delay runs on a manual scheduler.

#include "qt_printers.h"
#include "recording_alerts.h"
#include "settings_fixture.h"
#include "table_contact_source.h"
#include "wait_until.h"
#include "in_memory_secret_store.h"

#include "dialwindow/DialWindowController.h"
#include "dialwindow/PhoneIconView.h"

#include "connections/PreferencesManager.h"
#include "connections/QKConnectionManager.h"
#include "contacts/ContactSearchController.h"
#include "contacts/PhoneNumber.h"

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyNotifications.h"

#include "core/exception.h"
#include "core/mutable_dictionary.h"
#include "core/notification_center.h"
#include "core/scheduler.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace velmor::test {

class DialWindowFixture : public SettingsFixture {
protected:
    DialWindowFixture()
    {
        PreferencesManager::setDefaultSecretStore(std::make_shared<InMemorySecretStore>());
        startTestLine();
        search = std::make_shared<ContactSearchController>();
        ContactSearchEnvironment searchEnvironment;
        searchEnvironment.clock = &clock;
        search->initWithEnvironment(searchEnvironment);
        source = TableContactSource::make(QStringLiteral("Directory"), search);
        source->setScheduler(clock);
        search->addContactDataSource(source);
    }
    ~DialWindowFixture() override
    {
        controller.reset();
        EXPECT_TRUE(waitUntil([] { return ContactDataSource::waitForBackgroundSearches(0); }));
        source->table.clear();
        m_originated.reset();
        m_closed.reset();
        for (const auto& line : connections->connectionList().connections()) {
            line->setDelegate(nullptr);
            line->setManager(nullptr);
        }
        PreferencesManager::setDefaultSecretStore(nullptr);
    }

    // The test plug-in in the application's PlugIns folder, registered by a connection
    // manager of the test's own, with one line ("Desk", device 201) that connects at once.
    void startTestLine()
    {
        installTestPlugIn(QStringLiteral(VELMOR_TEST_PLUGIN_BUNDLES "/TestLine.velmorconnection"));
        QKConnectionManager::resetDefaultConnectionArgumentForTesting();
        EXPECT_TRUE(connectionStore->init());
        connections->setPreferencesManager(connectionStore);
        EXPECT_TRUE(connections->init());
        connections->registerPlugins();
        const Dictionary configuration{
            {QStringLiteral("name"), Value(QStringLiteral("Desk"))},
            {QStringLiteral("isActive"), Value(true)},
            {QStringLiteral("connectionID"), Value(QStringLiteral("id-desk"))},
            {QStringLiteral("deviceCode"), Value(QStringLiteral("201"))},
            {QStringLiteral("server"), Value(QStringLiteral("pbx.example.org"))},
            {QStringLiteral("Zone"), Value(QStringLiteral("1"))},
            {QStringLiteral("username"), Value(QStringLiteral("alice"))},
        };
        connection = connections->addConnectionForDescription(
            Dictionary{{QStringLiteral("pluginIdentifier"), Value(QStringLiteral("org.velmor.test.TestLine"))},
                       {QStringLiteral("configuration"), Value(configuration)}});
        ASSERT_TRUE(connection);
        EXPECT_TRUE(connection->isConnected());
        EXPECT_EQ(connections->defaultConnection(), connection);
        NotificationCenter& centre = NotificationCenter::defaultCenter();
        m_originated = centre.addObserver(QString(kQKOriginatedEventNotification), connection.get(), [this](const Notification& n) {
            called.append(n.userInfo.value(QStringLiteral("calledDevice")).stringValue().value_or(QStringLiteral("<none>")));
            // Nobody answers: the call ends as soon as it was placed, unless the test keeps it.
            if (hangUpAfterDialling)
                connection->clearCall();
        });
        m_closed =
            centre.addObserver(QString(QKConnectionDidCloseNotification), connection.get(), [this](const Notification&) { ++lineClosed; });
    }
    // The line's settings, as the plug-in reads them.
    void setLineSetting(const QString& key, const Value& value) { connection->configuration()->setValue(key, value); }

    std::shared_ptr<DialWindowEnvironment> environment()
    {
        auto env = std::make_shared<DialWindowEnvironment>();
        env->defaultConnection = [this] { return withConnection ? connections->defaultConnection() : nullptr; };
        env->noteCallForNumber = [this](const QString& number) { noted.append(number); };
        auto store = std::make_shared<PreferencesManager>();
        EXPECT_TRUE(store->init());
        env->preferencesManager = store;
        env->alerts = alerts;
        env->beep = [this] { ++beeps; };
        env->scheduler = &clock;
        return env;
    }

    // A new controller (the previous one, if any, goes first), its window loaded and shown.
    DialWindowController& start()
    {
        controller.reset();
        controller = std::make_unique<DialWindowController>();
        EXPECT_TRUE(controller->init(environment(), QStringLiteral(VELMOR_DIAL_WINDOW_UI)));
        controller->setContactSearchController(search);
        EXPECT_NE(controller->window(), nullptr);
        controller->showDialWindow();
        QApplication::processEvents(); // the window system places the window
        return *controller;
    }

    // A contact of the table source with typed numbers ("home:030 1234").
    std::shared_ptr<Contact> addContact(const QString& name, const QStringList& numbers)
    {
        QList<std::shared_ptr<PhoneNumber>> phoneNumbers;
        for (const QString& entry : numbers) {
            const QString word = entry.section(u':', 0, 0);
            const QString type = word == u"home"     ? kNumberTypeHome
                                 : word == u"mobile" ? kNumberTypeMobile
                                 : word == u"work"   ? kNumberTypeWork
                                                     : kNumberTypeMain;
            phoneNumbers.append(PhoneNumber::phoneNumberWithNumber(entry.section(u':', 1), type));
        }
        auto contact = Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
            name, std::nullopt, phoneNumbers, std::nullopt, QStringLiteral("Directory/") + name, ContactSourceLDAP, source);
        source->table.append(contact);
        return contact;
    }

    // Types `text` into the input field as a user would, then lets the typing delay pass
    // and the search answer.
    void type(const QString& text)
    {
        for (const QChar c : text)
            sendKey(controller->numberInputTextField(), Qt::Key_unknown, QString(c));
        settle();
    }
    // Deletes the last `count` characters with Backspace, then lets the search answer.
    void erase(int count)
    {
        for (int i = 0; i < count; ++i)
            sendKey(controller->numberInputTextField(), Qt::Key_Backspace);
        settle();
    }
    // The typing delay passes and the search answers.
    void settle()
    {
        clock.advance(1.0);
        EXPECT_TRUE(waitUntil([this] { return !source->activeSearchInProgress() && source->searchQueue().isEmpty(); }));
        QApplication::processEvents();
    }
    void key(Qt::Key which, QWidget* to = nullptr) { sendKey(to ? to : controller->numberInputTextField(), which); }
    // A key press and release as the window system delivers them (unused keys go on to the parent).
    static void sendKey(QWidget* to, int which, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, which, Qt::NoModifier, text);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, which, Qt::NoModifier, text);
        QApplication::sendEvent(to, &release);
    }
    static void sendClick(QWidget* to, QPoint at, bool twice = false)
    {
        const QPointF global = to->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(to, &release);
        if (twice) {
            QMouseEvent doubled(QEvent::MouseButtonDblClick, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(to, &doubled);
            QApplication::sendEvent(to, &release);
        }
    }
    int windowContentHeight() const { return controller->dialWindowWidget()->height(); }

    ManualScheduler clock{Date{1000.0}};
    std::shared_ptr<PreferencesManager> connectionStore = std::make_shared<PreferencesManager>();
    std::shared_ptr<QKConnectionManager> connections = std::make_shared<QKConnectionManager>();
    std::shared_ptr<QKTelephonyConnection> connection; // the default line
    QStringList called;                                // the numbers the line dialled, as it reported them
    int lineClosed = 0;                                // "the line closed" notifications of the line
    bool hangUpAfterDialling = true;
    bool withConnection = true;
    std::shared_ptr<ContactSearchController> search;
    std::shared_ptr<TableContactSource> source;
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    QStringList noted;
    int beeps = 0;
    std::unique_ptr<DialWindowController> controller;

private:
    ObserverToken m_originated;
    ObserverToken m_closed;
};

} // namespace velmor::test
