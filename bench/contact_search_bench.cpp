// Searching typed input in a source of 10,000 contacts held in memory, three numbers each,
// from the call to the completion list on the main thread. The query matches every
// contact, the heaviest merge and ranking there is.
// Goals: under 50 ms for a search (on a thread of the source, handed back to the main
// thread), under 5 ms for longer input derived from the cached answer of shorter input.

#include "contacts/Contact.h"
#include "contacts/ContactDataSource.h"
#include "contacts/ContactSearchController.h"
#include "contacts/ContactSearchNotifications.h"

#include "core/notification_center.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

namespace {

// Answers from its table on its search thread, as a desktop contacts folder read into
// memory would.
class InMemorySource : public ContactDataSource {
public:
    ContactList table;

    static std::shared_ptr<InMemorySource> make(const std::shared_ptr<ContactSearchController>& controller, const ContactList& table)
    {
        auto source = std::make_shared<InMemorySource>();
        source->initWithUniqueName(QStringLiteral("macOS Contacts"), controller);
        source->m_dataSourceRequiresConnection = false;
        source->m_dataSourceConnected = true;
        source->table = table;
        return source;
    }

    bool contactMatchesSearchStrings(Contact& contact, const QStringList& strings) override
    {
        for (const QString& s : strings) {
            if (!contactMatchesSearchString(contact, s))
                return false;
        }
        return true;
    }
    bool contactMatchesSearchString(Contact& contact, const QString& string) override
    {
        return (contact.name() && contact.name()->contains(string, Qt::CaseInsensitive))
            || (contact.organisation() && contact.organisation()->contains(string, Qt::CaseInsensitive));
    }

protected:
    void backgroundSearchForContactsMatchingStrings(const QStringList& strings) override
    {
        ContactSearchResult result;
        result.searchStrings = strings;
        result.resultsAreComplete = true;
        for (const auto& contact : table) {
            if (contactMatchesSearchStrings(*contact, strings))
                result.foundContacts.append(contact);
        }
        handOverToMainThread([&] { searchForContactsMatchingStringsCompleted(result); });
    }
};

ContactList tenThousandContacts()
{
    ContactList contacts;
    for (int i = 0; i < 10000; ++i) {
        QList<std::shared_ptr<PhoneNumber>> numbers{
            PhoneNumber::phoneNumberWithNumber(QStringLiteral("+49 30 %1-0").arg(100000 + i), kNumberTypeWork),
            PhoneNumber::phoneNumberWithNumber(QStringLiteral("+49 171 %1").arg(5000000 + i), kNumberTypeMobile),
            PhoneNumber::phoneNumberWithNumber(QStringLiteral("+49 30 %1-1").arg(200000 + i), kNumberTypeHome)};
        contacts.append(Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
            QStringLiteral("Person %1 Surname%2").arg(i).arg(i % 97), QStringLiteral("Company %1").arg(i % 131), numbers, std::nullopt,
            QStringLiteral("uid-%1").arg(i), ContactSourceAddressBook, nullptr));
    }
    return contacts;
}

struct World {
    std::shared_ptr<ContactSearchController> controller = std::make_shared<ContactSearchController>();
    std::shared_ptr<InMemorySource> source;

    explicit World(const ContactList& table)
    {
        controller->init();
        source = InMemorySource::make(controller, table);
        controller->addContactDataSource(source);
    }
};

void UserInputSearchCold(benchmark::State& state)
{
    const ContactList table = tenThousandContacts();
    bool listed = false;
    const velmor::ObserverToken token = velmor::NotificationCenter::defaultCenter().addObserver(
        QString(kUserInputSearchResultsAvailableNotification), nullptr, [&](const velmor::Notification&) { listed = true; });
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>(table);
        state.ResumeTiming();
        world->controller->searchForContactsWithUserInput(QStringLiteral("per"));
        listed = false;
        while (!listed)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        if (world->controller->currentUserInputSearchResultsCount() != 10001)
            state.SkipWithError("not every contact was listed");
        while (!ContactDataSource::waitForBackgroundSearches(0))
            QCoreApplication::processEvents();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(UserInputSearchCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void UserInputSearchFromCache(benchmark::State& state)
{
    const ContactList table = tenThousandContacts();
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>(table);
        world->controller->contactCache().addResultsFromUserInputContactSearchFor(table, {QStringLiteral("per")}, world->source.get(), true);
        state.ResumeTiming();
        world->controller->searchForContactsWithUserInput(QStringLiteral("pers"));
        state.PauseTiming();
        if (world->controller->currentUserInputSearchResultsCount() != 10001 || world->source->activeSearchInProgress())
            state.SkipWithError("not answered from the cache");
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(UserInputSearchFromCache)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the main thread the searches hand their answers to
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
