/*
 * Puts a started application controller behind fakes that keep what they are given, so a test can
 * send one call event and read back its effects. Events enter through the connection's handle
 * methods and reach the controller as the connection's delegate; the controller then calls the
 * fakes, which append to public lists in the order of the calls. The fakes must be in the services
 * and the platform before initController, and the connection gets its delegate after launching has
 * finished. The fixture keeps shared pointers to the same fakes, so a test can change their
 * answers between two events.
 */
#pragma once

// The application delegate as the connections' delegate, with recording fakes for what
// it reaches: a connection whose numbers and settings a test sets, the contact search,
// the caller cards, Local Users (the stand-in, which keeps the call states), the script
// launcher, the sounds and the error panel.

#include "shell/settings_key_tables.h"
#include "recording_sounds.h"
#include "shell_fixture.h"

#include "shell/services/ContactSearchService.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/mutable_dictionary.h"

#include <QTemporaryDir>

namespace velmor::test {

class FakeConnection final : public QKTelephonyConnection {
public:
    QString own = QStringLiteral("+49301234");
    // Can be changed in mid-test to let the same object pass for another line: connectionID() is
    // built from it, so "0002" gives "id-0002".
    QString line = QStringLiteral("0001");
    bool ringTone = true;
    std::optional<QString> ringTonePathValue;
    int disconnects = 0;

    // The configuration is a mutable dictionary, so a test can add a key such as canMonitorLine
    // after construction.
    FakeConnection() { setConfiguration(MutableDictionary::create({{QStringLiteral("name"), Value(QStringLiteral("Office"))}})); }
    QString internationalNumber() const override { return own; }
    QString connectionNumber() override { return line; }
    std::optional<QString> connectionID() const override { return QStringLiteral("id-") + line; }
    std::optional<QString> name() const override { return QStringLiteral("Office"); }
    bool usesRingTone() const override { return ringTone; }
    std::optional<QString> ringTonePath() const override { return ringTonePathValue; }
    // Marked so that a test sees which number form reached where.
    QString phoneBookNumberForNumber(const std::optional<QString>& number) const override
    {
        // "+4930999" becomes "pb +4930999"; a missing or empty number gives an empty string
        // without the mark.
        return number && !number->isEmpty() ? QStringLiteral("pb ") + *number : QString();
    }
    QString numberByConvertingTo(const std::optional<QString>& number, QKTelephonyNumberFormat format) const override
    {
        // Format 10 turns "+4930999" into "f10 +4930999". The number is joined on after arg(), so
        // a percent sign in it would not be taken for a placeholder.
        return QStringLiteral("f%1 ").arg(static_cast<int>(format)) + number.value_or(QString());
    }
    bool disconnect() override
    {
        // Counts the request and reports success; nothing else about the fake changes.
        ++disconnects;
        return true;
    }
};

class RecordingCallerCards final : public CallerCardService {
public:
    struct ContactCard {
        std::shared_ptr<Contact> contact;
        QString line;
        std::optional<std::int64_t> callID;
    };
    // Cards built from a dictionary and cards built from a contact are kept apart, so a test can
    // tell which way a caller was shown.
    QList<Dictionary> cards;
    QList<ContactCard> contactCards;

    void showCallerIDGhostWindowForDictionary(const Dictionary& card) override { cards.append(card); }
    void showCallerIDGhostWindowForContact(const std::shared_ptr<Contact>& contact, const QString& line,
                                           std::optional<std::int64_t> callID) override
    {
        contactCards.append({contact, line, callID});
    }
};

// Records each search; announces `cached` at once when set.
class FakeContactSearch final : public ContactSearchService {
public:
    struct Search {
        QString number;
        Value callID;
    };
    QList<Search> searches;
    // While this is empty a search is recorded and stays unanswered; a test can then post a result
    // itself, later and with a call ID of its choice.
    QList<std::shared_ptr<Contact>> cached;

    void setupDataSources() override {}
    void searchForContactsWithPhoneNumber(const QString& number, const Value& callID,
                                          const std::shared_ptr<QKTelephonyConnection>& connection) override
    {
        // Recorded before anything is posted, so the search is in the list even while observers
        // handle its result.
        searches.append({number, callID});
        if (cached.isEmpty())
            return;
        PhoneNumberSearchResults results;
        // Results carry the call ID as text, so call 1 is announced as "1"; an ID with no string
        // form becomes an empty string.
        results.callID = callID.stringValue().value_or(QString());
        results.connection = connection;
        results.phoneNumber = number;
        results.foundContacts = cached;
        results.post();
    }
    QList<std::shared_ptr<Contact>> contactsFromGroupWithName(const std::optional<QString>&) override { return {}; }
};

class RecordingLauncher final : public CallScriptLauncher {
public:
    struct Call {
        QString path;
        QString handler;
        QStringList arguments;
    };
    QList<Call> calls;
    void callScriptWithURL(const QString& path, const QString& handler, const QStringList& arguments) override
    {
        calls.append({path, handler, arguments});
    }
    // The handler names in the order of the calls, so a single comparison checks both which
    // handlers ran and their sequence.
    QStringList handlers() const
    {
        QStringList names;
        for (const Call& call : calls)
            names.append(call.handler);
        return names;
    }
};

class CallEventsFixture : public ShellFixture {
protected:
    CallEventsFixture()
    {
        // As the preferences manager registers them when the program starts.
        handKeyTablesToSettingsStore();
        defaults().registerDefaults(builtInDefaults());
        ShellServices s = services();
        s.contactSearch = search;
        s.callerCards = cards;
        AppController::Platform platform = fakePlatform();
        platform.sounds = sounds;
        platform.scriptLauncher = launcher;
        platform.displayErrorPanel = [this](const std::optional<QString>& error, const std::optional<QString>& request) {
            errorPanels.append({error, request});
        };
        // Both structs are moved from here on; the fakes stay reachable through the fixture's own
        // pointers.
        EXPECT_TRUE(initController(std::move(s), std::move(platform)));
        controller->setMainMenu(loadMainMenu());
        controller->applicationWillFinishLaunching();
        controller->applicationDidFinishLaunching(); // from here it observes the search results
        // Starting up may itself activate the application, so tests compare with this count and
        // not with zero.
        activationsAtStart = application.activations;
        connection->setDelegate(controller);
        // Call scripts on, with a script file that exists (the launcher is a fake).
        scriptPath = scriptFolder.filePath(QStringLiteral("calls.js"));
        // Opening for writing creates the file. It stays empty, as the fake launcher never reads
        // it.
        QFile script(scriptPath);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        defaults().setObject(QStringLiteral("ProcessCalls"), Value(true));
        defaults().setObject(QStringLiteral("ActiveCallScript"), Value(scriptPath));
        connection->ringTonePathValue = scriptPath; // any file that exists
    }
    // The body runs before the members are destroyed, so the connection has already let go of its
    // delegate when the fixture comes apart.
    ~CallEventsFixture() override { connection->setDelegate(nullptr); }

    // Without an alerting device the line's own number is used. An empty string is a value and is
    // passed on as it is, so ring() cannot report a missing alerting device.
    void ring(const std::optional<QString>& calling, const std::optional<QString>& alerting = std::nullopt)
    {
        connection->handleDeliveredCallWithAlertingDevice(alerting.value_or(connection->own), calling, connection->own);
    }

    // The announced states in order, as plain numbers: the tests expect 2 for a call placed, 4 for
    // one answered and 0 for one that has ended.
    QList<int> announcedStates() const
    {
        QList<int> states;
        for (const AnnouncedCallState& info : localUsers->announced())
            states.append(info.callState);
        return states;
    }

    std::shared_ptr<FakeConnection> connection = std::make_shared<FakeConnection>();
    std::shared_ptr<FakeContactSearch> search = std::make_shared<FakeContactSearch>();
    std::shared_ptr<RecordingCallerCards> cards = std::make_shared<RecordingCallerCards>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<RecordingSounds> sounds = std::make_shared<RecordingSounds>();
    QList<std::pair<std::optional<QString>, std::optional<QString>>> errorPanels;
    int activationsAtStart = 0;
    QTemporaryDir scriptFolder;
    QString scriptPath;
};

} // namespace velmor::test
