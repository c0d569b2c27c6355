#pragma once

// A private world for the dial window: fresh settings and Library folders, a preferences
// manager for the call history, a fake default line that records its calls, alerts and
// beeps recorded, and a contact search over a table source whose typing delay runs on a
// manual scheduler.

#include "qt_printers.h"
#include "recording_alerts.h"
#include "settings_fixture.h"
#include "table_contact_source.h"
#include "wait_until.h"
#include "in_memory_secret_store.h"

#include "dialwindow/DialWindowController.h"
#include "dialwindow/PhoneIconView.h"

#include "connections/PreferencesManager.h"
#include "contacts/ContactSearchController.h"
#include "contacts/PhoneNumber.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/exception.h"
#include "core/mutable_dictionary.h"
#include "core/scheduler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace velmor::test {

// A line that records the numbers it is asked to call.
class RecordingConnection : public QKTelephonyConnection {
public:
    QStringList called;
    bool busy = false;
    bool failing = false;
    int disconnects = 0;
    bool makeCallTo(const QString& number) override
    {
        if (failing)
            raise(QStringLiteral("LineFault"), QStringLiteral("the line went away"));
        called.append(number);
        return true;
    }
    bool hasCall() const override { return busy; }
    bool disconnect() override
    {
        ++disconnects;
        return true;
    }
};

class DialWindowFixture : public SettingsFixture {
protected:
    DialWindowFixture()
    {
        PreferencesManager::setDefaultSecretStore(std::make_shared<InMemorySecretStore>());
        connection = std::make_shared<RecordingConnection>();
        connection->initWithConfiguration(MutableDictionary::create({{QStringLiteral("name"), QStringLiteral("Desk")}}), nullptr);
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
        PreferencesManager::setDefaultSecretStore(nullptr);
    }

    std::shared_ptr<DialWindowEnvironment> environment()
    {
        auto env = std::make_shared<DialWindowEnvironment>();
        env->defaultConnection = [this] { return withConnection ? std::static_pointer_cast<QKTelephonyConnection>(connection) : nullptr; };
        env->noteCallForNumber = [this](const QString& number) { noted.append(number); };
        auto store = std::make_shared<PreferencesManager>();
        EXPECT_TRUE(store->init());
        env->preferencesManager = store;
        env->alerts = alerts;
        env->beep = [this] { ++beeps; };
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
            const QString type = word == u"home" ? kNumberTypeHome : word == u"mobile" ? kNumberTypeMobile
                : word == u"work" ? kNumberTypeWork : kNumberTypeMain;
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
        clock.advance(1.0);
        EXPECT_TRUE(waitUntil([this] { return !source->activeSearchInProgress() && source->searchQueue().isEmpty(); }));
        QApplication::processEvents();
    }
    void key(Qt::Key which, QWidget* to = nullptr)
    {
        sendKey(to ? to : controller->numberInputTextField(), which);
    }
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
    std::shared_ptr<RecordingConnection> connection;
    bool withConnection = true;
    std::shared_ptr<ContactSearchController> search;
    std::shared_ptr<TableContactSource> source;
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    QStringList noted;
    int beeps = 0;
    std::unique_ptr<DialWindowController> controller;
};

} // namespace velmor::test
