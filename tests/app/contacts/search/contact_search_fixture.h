#pragma once

// A contact search world for tests: fresh settings, a controller whose cache reads a
// manual clock, sources that answer from tables and a recorder of the search's
// notifications.

#include "table_contact_source.h"

#include "contacts/CallPointsProvider.h"
#include "contacts/ContactSearchController.h"
#include "contacts/contact_search_notifications.h"

#include "core/main_thread.h"
#include "core/notification_center.h"
#include "core/scheduler.h"
#include "core/user_defaults.h"

#include "wait_until.h"
#include "fresh_defaults.h"

#include <QHash>

#include <gtest/gtest.h>

#include <mutex>

namespace velmor::test {

// One notification as an observer saw it.
struct SeenNotification {
    QString name;
    const Object* object = nullptr;
    Dictionary userInfo;
    bool onMainThread = true;
    // The answer of a phone-number notification.
    QString callID;
    std::shared_ptr<QKTelephonyConnection> connection;
    QString phoneNumber;
    QStringList foundNames;
    std::shared_ptr<Object> userConnection;
};

class NotificationRecorder {
public:
    NotificationRecorder()
    {
        for (const QLatin1StringView name :
             {kUserInputSearchStartedNotification, kUserInputSearchEndedNotification, kUserInputSearchResultsAvailableNotification,
              kPhoneNumberSearchResultsAvailableNotification}) {
            m_tokens.push_back(
                NotificationCenter::defaultCenter().addObserver(QString(name), nullptr, [this](const Notification& n) { seen(n); }));
        }
    }
    std::vector<SeenNotification> all() const
    {
        const std::lock_guard lock(m_mutex);
        return m_seen;
    }
    std::vector<SeenNotification> named(QLatin1StringView name) const
    {
        std::vector<SeenNotification> found;
        for (const SeenNotification& n : all()) {
            if (n.name == name)
                found.push_back(n);
        }
        return found;
    }
    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_seen.clear();
    }

private:
    void seen(const Notification& n)
    {
        SeenNotification record{
            n.name, n.object, n.userInfo, isMainThread(), {}, {}, {}, {}, n.userObjects.value(QStringLiteral("connection")).lock()};
        if (const auto* results = dynamic_cast<const PhoneNumberSearchResults*>(n.object)) {
            record.callID = results->callID;
            record.connection = results->connection;
            record.phoneNumber = results->phoneNumber;
            for (const auto& contact : results->foundContacts)
                record.foundNames.append(contact->name().value_or(QString()));
        }
        const std::lock_guard lock(m_mutex);
        m_seen.push_back(std::move(record));
    }

    mutable std::mutex m_mutex;
    std::vector<SeenNotification> m_seen;
    std::vector<ObserverToken> m_tokens;
};

// The call tracker's points: as the tracker does, every change gives a new stamp.
class FakeCallPoints : public CallPointsProvider {
public:
    void set(const QString& number, std::int64_t value)
    {
        m_points.insert(number, value);
        m_version = newPointsVersion();
    }
    std::int64_t pointsForNumber(const QString& number) const override { return m_points.value(number); }
    std::uint64_t pointsVersion() const override { return m_version; }

private:
    QHash<QString, std::int64_t> m_points;
    std::uint64_t m_version = newPointsVersion();
};

class ContactSearchFixture : public testing::Test {
protected:
    ContactSearchFixture()
    {
        useFreshStandardDefaults(QStringLiteral("org.velmor.contactsearch.test"));
        m_callPoints = std::make_shared<FakeCallPoints>();
    }
    ~ContactSearchFixture() override
    {
        // Searches still running end before the sources and the controller go.
        for (const auto& source : m_sources)
            source->gate.release(100);
        EXPECT_TRUE(waitUntil([] { return ContactDataSource::waitForBackgroundSearches(0); }));
        // The table's contacts refer to their source.
        for (const auto& source : m_sources)
            source->table.clear();
    }

    // The controller, made on first use with the environment as the test set it up.
    ContactSearchController& controller()
    {
        if (!m_controller) {
            m_controller = std::make_shared<ContactSearchController>();
            ContactSearchEnvironment environment;
            environment.clock = &m_clock;
            environment.callPoints = m_callPoints;
            environment.factories = m_factories;
            m_controller->initWithEnvironment(environment);
        }
        return *m_controller;
    }
    std::shared_ptr<ContactSearchController> controllerPointer()
    {
        controller();
        return m_controller;
    }

    // A source of the controller, asked after those added before it.
    std::shared_ptr<TableContactSource> addSource(const QString& name, bool needsConnection = false)
    {
        auto source = makeSource(name, needsConnection);
        controller().addContactDataSource(source);
        return source;
    }
    std::shared_ptr<TableContactSource> makeSource(const QString& name, bool needsConnection = false)
    {
        auto source = TableContactSource::make(name, controllerPointer(), needsConnection);
        source->setScheduler(m_clock);
        m_sources.push_back(source);
        return source;
    }

    // Runs the event loop until the source has nothing running or waiting.
    static bool waitUntilIdle(const TableContactSource& source)
    {
        return waitUntil([&] { return !source.activeSearchInProgress() && source.searchQueue().isEmpty(); });
    }
    // Runs the event loop until `count` search threads wait at the source's gate.
    static bool waitUntilWaiting(const TableContactSource& source, int count = 1)
    {
        return waitUntil([&] { return source.gate.waiting() == count; });
    }

    // The names of the completion list after its first row, the typed text.
    QStringList listedNames()
    {
        QStringList names;
        for (std::size_t i = 1; i < controller().currentUserInputSearchResultsCount(); ++i)
            names.append(controller().currentUserInputSearchResultAtIndex(i)->name().value_or(QString()));
        return names;
    }

    ManualScheduler m_clock{Date{1000.0}};
    std::shared_ptr<FakeCallPoints> m_callPoints;
    ContactDataSourceFactories m_factories = ContactDataSourceFactories::standard();
    NotificationRecorder m_recorder;
    std::vector<std::shared_ptr<TableContactSource>> m_sources;
    std::shared_ptr<ContactSearchController> m_controller;
};

} // namespace velmor::test
