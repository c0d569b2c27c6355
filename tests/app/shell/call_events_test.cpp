// What the application does on each call event of a line: call identifiers, the last
// caller, the ring tone, the call-script handlers, the caller look-up and card, the call
// states told to colleagues, error replies and a refused login.

#include "call_events_fixture.h"

#include "callwindows/caller_card_keys.h"
#include "contacts/Contact.h"
#include "contacts/PhoneNumber.h"

#include "qt_printers.h"

namespace velmor::test {
namespace {

// A contact from the Local Users source with one number and the organisation "Sales"; "Bob" gets
// the uid "uid-Bob". The client ID is set afterwards, and tests pass "unknown" for a contact
// without a client of its own.
std::shared_ptr<Contact> colleague(const QString& name, const QString& number, const QString& clientID)
{
    auto contact = Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
        name, QStringLiteral("Sales"), {PhoneNumber::phoneNumberWithNumber(number, std::nullopt)}, std::nullopt,
        QStringLiteral("uid-") + name, ContactSourceLocalUsers, nullptr);
    contact->setUniqueClientID(clientID);
    return contact;
}

class CallEventsTest : public CallEventsFixture {};

// Follows one call through all the fakes. The number takes a different form at each stop:
// "+4930999" for the last caller and the search, "f10 +4930999" for the script, "pb +4930999" on
// the card.
TEST_F(CallEventsTest, InboundRingWithoutAKnownCaller)
{
    ring(QStringLiteral("+4930999"));

    // Call IDs start at 1; 0 means that no inbound call has been taken yet.
    EXPECT_EQ(controller->currentCallID(), 1);
    EXPECT_EQ(controller->lastCallersNumber(), QStringLiteral("+4930999"));
    EXPECT_EQ(sounds->played, QStringList{scriptPath});
    ASSERT_EQ(launcher->calls.size(), 1);
    EXPECT_EQ(launcher->calls[0].handler, QStringLiteral("incoming"));
    // The connection's name first, the number in the scripts' format (10: international).
    EXPECT_EQ(launcher->calls[0].arguments, (QStringList{QStringLiteral("Office"), QStringLiteral("f10 +4930999"), QStringLiteral("1")}));
    ASSERT_EQ(search->searches.size(), 1);
    EXPECT_EQ(search->searches[0].number, QStringLiteral("+4930999"));
    EXPECT_EQ(search->searches[0].callID.longLongValue(), 1);
    ASSERT_EQ(cards->cards.size(), 1);
    const Dictionary& card = cards->cards[0];
    EXPECT_EQ(card.value(CallerCardKey::phoneNumber), Value(QStringLiteral("pb +4930999")));
    EXPECT_EQ(card.value(CallerCardKey::name), Value(QStringLiteral("Unknown caller")));
    EXPECT_EQ(card.value(CallerCardKey::organization), Value(QString()));
    EXPECT_EQ(card.value(CallerCardKey::uid), Value(QStringLiteral("0001")));
    EXPECT_EQ(card.value(CallerCardKey::connectionName), Value(QStringLiteral("Office")));
    EXPECT_EQ(card.value(CallerCardKey::callID).longLongValue(), 1);
    EXPECT_FALSE(card.contains(CallerCardKey::searchResultsPriority));
    ASSERT_EQ(localUsers->announced().size(), 1);
    // The caller has no name and goes out with the client ID "unknown". The colleague test below
    // expects both to be filled in, after switching kBroadcastIncomingCallerID on.
    EXPECT_EQ(localUsers->announced()[0],
              (AnnouncedCallState{QStringLiteral("unknown"), QStringLiteral("id-0001"), 1, std::nullopt, QStringLiteral("0001")}));
    EXPECT_EQ(application.activations, activationsAtStart);
    // A caller nobody knows still leaves a contact behind, a placeholder that carries the same
    // name as the card.
    ASSERT_TRUE(controller->lastCallingContact());
    EXPECT_EQ(controller->lastCallingContact()->name(), QStringLiteral("Unknown caller"));

    // The first call was never cleared: a second ring simply takes the next ID and replaces the
    // last caller.
    ring(QStringLiteral("+4930888"));
    EXPECT_EQ(controller->currentCallID(), 2);
    EXPECT_EQ(controller->lastCallersNumber(), QStringLiteral("+4930888"));
}

// A caller found among the colleagues is shown with the name and organisation of that contact, and
// no contact search is started. Both settings are switched on before the ring, because their
// effects are checked right after it.
TEST_F(CallEventsTest, InboundRingFromAColleague)
{
    localUsers->addColleague(QStringLiteral("bob@host"),
                             colleague(QStringLiteral("Bob"), QStringLiteral("+4930777"), QStringLiteral("bob@host")));
    defaults().setObject(QStringLiteral("kBroadcastIncomingCallerID"), Value(true));
    defaults().setObject(QStringLiteral("PutAppToFrontWithIncomingCall"), Value(true));

    ring(QStringLiteral("+4930777"));

    EXPECT_TRUE(search->searches.isEmpty());
    ASSERT_EQ(cards->cards.size(), 1);
    // A plus sign never ends a line's digits-only number: the card shows the phone-book form.
    EXPECT_EQ(cards->cards[0].value(CallerCardKey::phoneNumber), Value(QStringLiteral("pb +4930777")));
    EXPECT_EQ(cards->cards[0].value(CallerCardKey::name), Value(QStringLiteral("Bob")));
    EXPECT_EQ(cards->cards[0].value(CallerCardKey::organization), Value(QStringLiteral("Sales")));
    ASSERT_EQ(localUsers->announced().size(), 1);
    EXPECT_EQ(localUsers->announced()[0].uniqueClientID, QStringLiteral("bob@host"));
    EXPECT_EQ(localUsers->announced()[0].partyName, QStringLiteral("Bob"));
    // Exactly one activation more than after starting up, from PutAppToFrontWithIncomingCall.
    EXPECT_EQ(application.activations, activationsAtStart + 1);
}

// The caller here is an empty string, not a missing value. There is nothing to search for, and the
// card leaves the phone number out altogether instead of showing an empty one.
TEST_F(CallEventsTest, CallerWithoutNumberIsNotSignalled)
{
    ring(QString());
    EXPECT_TRUE(search->searches.isEmpty());
    ASSERT_EQ(cards->cards.size(), 1);
    EXPECT_FALSE(cards->cards[0].contains(CallerCardKey::phoneNumber));
    EXPECT_EQ(cards->cards[0].value(CallerCardKey::name), Value(QStringLiteral("Caller not signalled")));
}

// The connection has its ring tone on and a path to an existing file, so the silence comes from
// the call being queued. In other respects it counts as an inbound call: it takes an ID and shows
// a card.
TEST_F(CallEventsTest, QueuedCallRingsNoTone)
{
    connection->handleQueuedCallForQueue(connection->own, QStringLiteral("+4930999"), connection->own);
    EXPECT_EQ(controller->currentCallID(), 1);
    EXPECT_TRUE(sounds->played.isEmpty());
    EXPECT_EQ(cards->cards.size(), 1);
}

// Calls the controller directly, because ring() replaces a missing alerting device with the own
// number. The cases share one fixture that is not reset, so an event wrongly let through in one
// case would fail the checks of the later ones too.
TEST_F(CallEventsTest, EventsNotForTheOwnLineAreDropped)
{
    struct Case {
        const char* what;
        QString own;
        std::optional<QString> alerting;
        std::optional<QString> calling;
    };
    // Numbers are compared as exact text: "49301234" is not "+49301234", although just the plus
    // sign is missing.
    const QList<Case> cases = {
        {"alerting device in another form", QStringLiteral("+49301234"), QStringLiteral("49301234"), QStringLiteral("+4930999")},
        {"call from the line to itself", QStringLiteral("+49301234"), QStringLiteral("+49301234"), QStringLiteral("+49301234")},
        {"no alerting device, no own number", QString(), std::nullopt, QStringLiteral("+4930999")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The connection's own number and the called number passed below are the same, so the case
        // turns on the alerting and calling devices alone.
        connection->own = c.own;
        controller->handleStartOfCallOnConnection(connection, c.alerting, c.calling, c.own, false);
        EXPECT_EQ(controller->currentCallID(), 0);
        EXPECT_TRUE(cards->cards.isEmpty());
        EXPECT_TRUE(launcher->calls.isEmpty());
        EXPECT_TRUE(sounds->played.isEmpty());
        EXPECT_TRUE(localUsers->announced().isEmpty());
        // The last caller is not set at all, which is different from an empty number.
        EXPECT_FALSE(controller->lastCallersNumber());
    }
    // A line without a country code has no own number; a plug-in that reports no alerting
    // device sends the empty string, and that is a call of the line.
    connection->own = QString();
    // The empty alerting device equals the empty own number, so the call is taken. Its ID is 1,
    // which also shows that the dropped events used up none.
    ring(QStringLiteral("+4930999"), QString());
    EXPECT_EQ(controller->currentCallID(), 1);
}

// The direction follows from which device is the own line. Own number calling means outbound, and
// the script gets the called number; own number answering a foreign caller means inbound, and the
// script gets the caller. When both are own, calling wins: the expected number is "+4930555", the
// called one. When neither is, nothing happens.
TEST_F(CallEventsTest, AnsweredCallsAreToldApart)
{
    const QString own = connection->own;
    struct Case {
        const char* what;
        QString answering, calling, called;
        // Empty when the event must have no effect; the loop then checks that nothing was launched
        // or announced.
        QString handler;
        QString number;
    };
    const QList<Case> cases = {
        {"inbound", own, QStringLiteral("+4930999"), own, QStringLiteral("acceptedIncoming"), QStringLiteral("f10 +4930999")},
        {"outbound", QStringLiteral("+4930555"), own, QStringLiteral("+4930555"), QStringLiteral("acceptedOutgoing"),
         QStringLiteral("f10 +4930555")},
        {"both own: outbound", own, own, QStringLiteral("+4930555"), QStringLiteral("acceptedOutgoing"), QStringLiteral("f10 +4930555")},
        {"neither", QStringLiteral("+4930111"), QStringLiteral("+4930222"), QStringLiteral("+4930111"), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launcher->calls.clear();
        // The announcements pile up over the cases, unlike the launcher's calls, so the count
        // before the event is the reference.
        const qsizetype announcedBefore = localUsers->announced().size();
        connection->handleEstablishedCallWithAnsweringDevice(c.answering, c.calling, c.called);
        if (c.handler.isEmpty()) {
            EXPECT_TRUE(launcher->calls.isEmpty());
            EXPECT_EQ(localUsers->announced().size(), announcedBefore);
            continue;
        }
        ASSERT_EQ(launcher->calls.size(), 1);
        EXPECT_EQ(launcher->calls[0].handler, c.handler);
        // value(1) gives an empty string when there are too few arguments, so a short list fails
        // the comparison instead of reading past its end.
        EXPECT_EQ(launcher->calls[0].arguments.value(1), c.number);
        ASSERT_EQ(localUsers->announced().size(), announcedBefore + 1);
        // Both directions are announced with the same state and without the other party's name.
        EXPECT_EQ(localUsers->announced().last().callState, 4);
        EXPECT_EQ(localUsers->announced().last().partyName, std::nullopt);
    }
}

// A call placed from the own line keeps a contact for the called number. With nobody known under
// it, its name is "unknown" and the number on a second line, while colleagues are told the
// phone-book form.
TEST_F(CallEventsTest, OutboundCallIsKeptAndAnnounced)
{
    defaults().setObject(QStringLiteral("kBroadcastOutgoingCallerID"), Value(true));
    connection->handleOriginatedCallForCallingDevice(connection->own, QStringLiteral("+4930555"));

    ASSERT_TRUE(controller->lastCalledContact());
    EXPECT_EQ(controller->lastCalledContact()->name(), QStringLiteral("unknown\n+4930555"));
    EXPECT_EQ(launcher->handlers(), QStringList{QStringLiteral("outgoing")});
    ASSERT_EQ(localUsers->announced().size(), 1);
    EXPECT_EQ(localUsers->announced()[0].callState, 2);
    EXPECT_EQ(localUsers->announced()[0].partyName, QStringLiteral("pb +4930555"));
    // Placing a call takes no ID; the counter moves for inbound calls.
    EXPECT_EQ(controller->currentCallID(), 0);
}

// Two settings hold announcements back here, so the ring and the answer leave no trace in the
// list. The clearing and the diversion are told all the same, which gives the two zeros. The
// script handlers are not held back by these settings.
TEST_F(CallEventsTest, EndOfCallIsAnnouncedPastEveryGate)
{
    defaults().setObject(QStringLiteral("BroadcastEnabled"), Value(false));
    // The value is the text "NO", not a boolean, and it is set on the live configuration before
    // the first event.
    connection->configuration()->setValue(QStringLiteral("canMonitorLine"), Value(QStringLiteral("NO")));
    ring(QStringLiteral("+4930999"));
    connection->handleEstablishedCallWithAnsweringDevice(connection->own, QStringLiteral("+4930999"), connection->own);
    connection->handleConnectionClearedForMonitoredDevice(connection->own);
    connection->handleDivertedCallWithMonitoredDevice(connection->own, connection->own, QStringLiteral("+4930444"));

    EXPECT_EQ(announcedStates(), (QList<int>{0, 0}));
    // Four events but three handlers: the diversion ends the call for colleagues and starts no
    // script handler.
    EXPECT_EQ(launcher->handlers(),
              (QStringList{QStringLiteral("incoming"), QStringLiteral("acceptedIncoming"), QStringLiteral("cleared")}));
    // The cleared handler gets the line's name alone, without a number or a call ID.
    EXPECT_EQ(launcher->calls.last().arguments, QStringList{QStringLiteral("Office")});
}

// The second device hands the call on and the third receives it. Own number second means that the
// call leaves this line and ends; own number third means that a new call arrives and is treated
// like a ring.
TEST_F(CallEventsTest, TransferredCalls)
{
    const QString own = connection->own;
    // Handed on by the own line: the call ends.
    connection->handleTransferredCallForMonitoredDevice(own, own, QStringLiteral("+4930333"), QStringList{QStringLiteral("+4930333")});
    // A call handed away is told to colleagues and to the script just as a cleared one is.
    EXPECT_EQ(announcedStates(), QList<int>{0});
    EXPECT_EQ(launcher->handlers(), QStringList{QStringLiteral("cleared")});

    // Handed to the own line: the first other device is the caller.
    connection->handleTransferredCallForMonitoredDevice(own, QStringLiteral("+4930222"), own, QStringList{own, QStringLiteral("+4930111")});
    EXPECT_EQ(controller->currentCallID(), 1);
    // The list holds the own number and "+4930111". The own number is skipped, and the caller is
    // "+4930111", not "+4930222", which handed the call over.
    EXPECT_EQ(controller->lastCallersNumber(), QStringLiteral("+4930111"));
    EXPECT_EQ(sounds->played.size(), 1);

    // With this setting on, a call handed to the own line is passed over entirely, not just its
    // card: the ID stays 1 and the number of cards stays 1, both from the transfer before.
    defaults().setObject(QStringLiteral("DisableScreenPopupForTransferredCalls"), Value(true));
    connection->handleTransferredCallForMonitoredDevice(own, QStringLiteral("+4930222"), own, QStringList{QStringLiteral("+4930666")});
    EXPECT_EQ(controller->currentCallID(), 1);
    EXPECT_EQ(cards->cards.size(), 1);
}

// An error is held back when it starts with a stored entry, compared with case: "Busy" hides "Busy
// line", "busy" does not. The setting may be one string or an array, where any matching entry is
// enough. Empty entries count for nothing; taken as prefixes, they would match every error and
// hide them all.
TEST_F(CallEventsTest, ErrorRepliesSuppressedByPrefix)
{
    struct Case {
        const char* what;
        Value suppressed; // null: not set
        QString error;
        bool shown;
    };
    const QList<Case> cases = {
        {"nothing set", Value(), QStringLiteral("Busy line"), true},
        {"one string, same case", Value(QStringLiteral("Busy")), QStringLiteral("Busy line"), false},
        {"one string, other case", Value(QStringLiteral("busy")), QStringLiteral("Busy line"), true},
        {"array, second entry", Value(Array{Value(QStringLiteral("No")), Value(QStringLiteral("Busy"))}), QStringLiteral("Busy line"),
         false},
        {"empty array", Value(Array{}), QStringLiteral("Busy line"), true},
        {"prefix longer than the error", Value(QStringLiteral("Busy line now")), QStringLiteral("Busy line"), true},
        {"empty string", Value(QString()), QStringLiteral("Busy line"), true},
        {"empty string in the array", Value(Array{Value(QStringLiteral("No")), Value(QString())}), QStringLiteral("Busy line"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errorPanels.clear();
        // Removing the key keeps the value of an earlier case from lingering; a null Value stands
        // for a setting that was never made.
        if (c.suppressed.isNull())
            defaults().removeObject(QStringLiteral("SuppressedErrorMessages"));
        else
            defaults().setObject(QStringLiteral("SuppressedErrorMessages"), c.suppressed);
        // The second argument is the request that failed; it must reach the panel unchanged beside
        // the error.
        connection->handleError(c.error, QStringLiteral("MakeCall 123"));
        ASSERT_EQ(errorPanels.size(), c.shown ? 1 : 0);
        if (c.shown) {
            EXPECT_EQ(errorPanels[0].first, c.error);
            EXPECT_EQ(errorPanels[0].second, QStringLiteral("MakeCall 123"));
        }
    }
}

// One alert with a single button, then one disconnect. Both are checked right after the event, so
// the line must have been told to disconnect by the time handleFailedLogin returns.
TEST_F(CallEventsTest, RefusedLoginIsToldThenTheLineDisconnects)
{
    connection->handleFailedLogin();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].messageText, QStringLiteral("Login failed"));
    EXPECT_EQ(alerts->shown[0].buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(connection->disconnects, 1);
}

TEST_F(CallEventsTest, CachedSearchResultComesBeforeTheUnknownCallersCard)
{
    // Carol is not added to Local Users, so the controller has to search. The fake search does not
    // compare numbers, so "030999" is found for a call from "+4930999".
    auto found = colleague(QStringLiteral("Carol"), QStringLiteral("030999"), QStringLiteral("unknown"));
    search->cached = {found};
    ring(QStringLiteral("+4930999"));
    // The result arrives while the ring is still being handled. Both cards are then handed to the
    // card service, the contact's and the unknown caller's, and neither replaces the other in
    // these lists.
    ASSERT_EQ(cards->contactCards.size(), 1);
    EXPECT_EQ(cards->contactCards[0].contact, found);
    EXPECT_EQ(cards->contactCards[0].callID, 1);
    EXPECT_EQ(cards->cards.size(), 1); // the arbiter keeps the better-ranked card
    EXPECT_EQ(launcher->handlers(), (QStringList{QStringLiteral("incoming"), QStringLiteral("contactFound")}));
    // The first three arguments are those of the incoming handler: line, number and call ID. The
    // contact's name, its organisation and the name of its source follow.
    EXPECT_EQ(launcher->calls[1].arguments, (QStringList{QStringLiteral("Office"), QStringLiteral("f10 +4930999"), QStringLiteral("1"),
                                                         QStringLiteral("Carol"), QStringLiteral("Sales"), QStringLiteral("Local Users")}));
}

// Call 1 from "+4930999" is overtaken by call 2 from "+4930888" on the same line. A result for
// call 1 must then show no card, or it would put the wrong caller on screen, while a result for
// call 2 still does.
TEST_F(CallEventsTest, LateResultOfAnEarlierCallLeavesTheCurrentCard)
{
    ring(QStringLiteral("+4930999"));
    ring(QStringLiteral("+4930888"));
    // Plays a search that answers late: the fake has nothing cached, so the rings above brought no
    // result of their own.
    auto announce = [this](const QString& callID, const QString& number) {
        PhoneNumberSearchResults results;
        results.callID = callID;
        results.connection = connection;
        results.phoneNumber = number;
        results.foundContacts = {colleague(QStringLiteral("Dave"), number, QStringLiteral("unknown"))};
        results.post();
    };
    // Drops the two incoming calls of the rings, so that the first entry below is the one the late
    // result causes.
    launcher->calls.clear();

    announce(QStringLiteral("1"), QStringLiteral("+4930999"));
    EXPECT_TRUE(cards->contactCards.isEmpty());
    // Its script still learns of the contact, with the call it was found for.
    ASSERT_EQ(launcher->handlers(), QStringList{QStringLiteral("contactFound")});
    EXPECT_EQ(launcher->calls[0].arguments.value(2), QStringLiteral("1"));

    announce(QStringLiteral("2"), QStringLiteral("+4930888"));
    ASSERT_EQ(cards->contactCards.size(), 1);
    EXPECT_EQ(cards->contactCards[0].callID, 2);

    // Another line's later call does not hold back this line's result.
    connection->line = QStringLiteral("0002");
    ring(QStringLiteral("+4930777"));
    connection->line = QStringLiteral("0001");
    announce(QStringLiteral("2"), QStringLiteral("+4930888"));
    EXPECT_EQ(cards->contactCards.size(), 2);
}

// Three stages share one list of alerts: none while scripts are switched off, one when the chosen
// file is gone, and still one when no script is chosen. The last two also switch ProcessCalls off.
TEST_F(CallEventsTest, ScriptsOffOrMissing)
{
    defaults().setObject(QStringLiteral("ProcessCalls"), Value(false));
    ring(QStringLiteral("+4930999"));
    EXPECT_TRUE(launcher->calls.isEmpty());
    EXPECT_TRUE(alerts->shown.isEmpty());

    // A script that is gone: told once, then scripts are off.
    defaults().setObject(QStringLiteral("ProcessCalls"), Value(true));
    // The folder exists but this file was never created, so the path is set and leads nowhere.
    defaults().setObject(QStringLiteral("ActiveCallScript"), Value(scriptFolder.filePath(QStringLiteral("gone.js"))));
    ring(QStringLiteral("+4930999"));
    // A second event after the ring. The ring already gave the alert and switched the scripts off,
    // so this one must pass silently; otherwise the user would be told again at each event.
    connection->handleConnectionClearedForMonitoredDevice(connection->own);
    EXPECT_TRUE(launcher->calls.isEmpty());
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].messageText, QStringLiteral("Script not found"));
    EXPECT_TRUE(alerts->shown[0].informativeText.contains(QStringLiteral("gone.js")));
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("ProcessCalls")));
    // The path is emptied together with the switch, so turning ProcessCalls on again does not
    // bring the lost script back.
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("ActiveCallScript")), QString());

    // None set: off without a word.
    defaults().setObject(QStringLiteral("ProcessCalls"), Value(true));
    // The stage before left ProcessCalls off, so it is switched on again above; without that the
    // ring would stop at the switch and never look for a script.
    defaults().removeObject(QStringLiteral("ActiveCallScript"));
    ring(QStringLiteral("+4930999"));
    // The count is still the one alert of the stage before.
    EXPECT_EQ(alerts->shown.size(), 1);
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("ProcessCalls")));
}

} // namespace
} // namespace velmor::test
