// Searching typed input in a source of 10,000 contacts held in memory (100 first names
// with 100 surnames, three numbers each), from the call to the completion list on the
// main thread: a search on the source's thread handed back to the main thread ("Cold"),
// and longer input derived from the cached answer of the shorter input ("FromCache"),
// which the user saw listed a keystroke before. The source filters cached answers with the
// desktop contacts source's own matcher, and one contact in 37 has a dialled number.
// Goals: under 50 ms cold, under 2 ms from the cache.
// Two queries: "and" / "andr", a name part that lists some hundred contacts, and "com" /
// "comp", which every organisation holds, so all 10,000 contacts are listed and ranked.

#include "contacts/CallPointsProvider.h"
#include "contacts/Contact.h"
#include "contacts/ContactDataSourceAB.h"
#include "contacts/ContactSearchController.h"
#include "contacts/contact_search_notifications.h"

#include "core/notification_center.h"

#include "run_benchmarks.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>

#include <benchmark/benchmark.h>

namespace {

// The desktop contacts source answering from a table on its search thread, as a contacts
// folder read into memory would; the cache filters with the desktop source's matcher.
class InMemorySource : public ContactDataSourceAB {
public:
    ContactList table;

    static std::shared_ptr<InMemorySource> make(const std::shared_ptr<ContactSearchController>& controller, const ContactList& table)
    {
        auto source = std::make_shared<InMemorySource>();
        source->initWithUniqueName(QStringLiteral("macOS Contacts"), controller);
        source->table = table;
        return source;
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

const QStringList kFirstNames =
    QStringLiteral(
        "Aaron Ada Adrian Agnes Alba Alexander Alice Amelie Andrea Andreas Anna Anton Arne Astrid Ben Bettina Boris Carla Carsten "
        "Clara Daniel Dora Edgar Elena Elias Emil Emma Erik Eva Felix Frieda Georg Greta Hanna Hannes Heinz Helena Ida Ingo Isabel "
        "Jakob Jana Jonas Julia Karl Katrin Klaus Lara Lena Leon Lisa Lukas Magda Marie Marko Martin Mia Moritz Nadine Nils Nora "
        "Olaf Olga Oskar Paula Paul Petra Philipp Rosa Ruben Sandra Sara Simon Sofia Stefan Svenja Theo Tilda Tobias Ulla Uwe Vera "
        "Viktor Wanda Walter Xenia Yannick Yvonne Zoe Jens Hilde Kurt Berta Fritz Gisela Horst Ines Jutta")
        .split(u' ');
const QStringList kSurnames =
    QStringLiteral(
        "Adler Albers Arnold Bauer Becker Berg Blum Brandt Braun Busch Dietrich Engel Falk Fischer Franke Fuchs Graf Gross Haas "
        "Hahn Hartmann Heinrich Herrmann Hoffmann Horn Huber Jansen Jung Kaiser Keller Klein Koch Kraft Kramer Krause Kuhn Lang "
        "Lehmann Lorenz Ludwig Maier Mann Marx Meyer Moeller Neumann Nowak Otto Peters Pohl Richter Roth Sauer Schmid Schmitt "
        "Schneider Scholz Schulz Schwarz Seidel Simon Sommer Stein Thomas Vogel Vogt Wagner Walter Weber Weiss Werner Wolf Ziegler "
        "Zimmermann Andersen Sandberg Landgraf Brandauer Kandler Grandke Randow Sanders Mandel Handke Wandel Pander Zander Bender "
        "Lindner Winter Sommerfeld Herbst Fruehling Morgen Abend Nacht")
        .split(u' ');

ContactList tenThousandContacts()
{
    ContactList contacts;
    for (int i = 0; i < 10000; ++i) {
        QList<std::shared_ptr<PhoneNumber>> numbers{
            PhoneNumber::phoneNumberWithNumber(QStringLiteral("+49 30 %1-0").arg(100000 + i), kNumberTypeWork),
            PhoneNumber::phoneNumberWithNumber(QStringLiteral("+49 171 %1").arg(5000000 + i), kNumberTypeMobile),
            PhoneNumber::phoneNumberWithNumber(QStringLiteral("+49 30 %1-1").arg(200000 + i), kNumberTypeHome)};
        const QString name = kFirstNames.at(i % 100) + u' ' + kSurnames.at((i / 100) % 100);
        contacts.append(Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
            name, QStringLiteral("Company %1").arg(i % 131), numbers, std::nullopt, QStringLiteral("uid-%1").arg(i),
            ContactSourceAddressBook, nullptr));
    }
    return contacts;
}

// The call tracker's answers: the mobile number of one contact in 37 was dialled.
class DialledNumbers : public CallPointsProvider {
public:
    explicit DialledNumbers(const ContactList& table)
    {
        for (qsizetype i = 0; i < table.size(); i += 37)
            m_points.insert(*table.at(i)->numberAtIndex(1)->number(), 10000 + i);
    }
    std::int64_t pointsForNumber(const QString& number) const override { return m_points.value(number); }
    std::uint64_t pointsVersion() const override { return m_version; }

private:
    QHash<QString, std::int64_t> m_points;
    const std::uint64_t m_version = newPointsVersion();
};

struct World {
    std::shared_ptr<ContactSearchController> controller = std::make_shared<ContactSearchController>();
    std::shared_ptr<InMemorySource> source;

    World(const ContactList& table, const std::shared_ptr<const CallPointsProvider>& callPoints)
    {
        ContactSearchEnvironment environment;
        environment.callPoints = callPoints;
        controller->initWithEnvironment(environment);
        source = InMemorySource::make(controller, table);
        controller->addContactDataSource(source);
    }
};

struct Query {
    QString shorter;
    QString longer;
};
const Query kQueries[] = {{QStringLiteral("and"), QStringLiteral("andr")}, {QStringLiteral("com"), QStringLiteral("comp")}};

void UserInputSearchCold(benchmark::State& state)
{
    const ContactList table = tenThousandContacts();
    const auto callPoints = std::make_shared<DialledNumbers>(table);
    const Query& query = kQueries[state.range(0)];
    bool listed = false;
    const velmor::ObserverToken token = velmor::NotificationCenter::defaultCenter().addObserver(
        QString(kUserInputSearchResultsAvailableNotification), nullptr, [&](const velmor::Notification&) { listed = true; });
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>(table, callPoints);
        state.ResumeTiming();
        world->controller->searchForContactsWithUserInput(query.shorter);
        listed = false;
        while (!listed)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        state.counters["rows"] = double(world->controller->currentUserInputSearchResultsCount());
        while (!ContactDataSource::waitForBackgroundSearches(0))
            QCoreApplication::processEvents();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(UserInputSearchCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void UserInputSearchFromCache(benchmark::State& state)
{
    const ContactList table = tenThousandContacts();
    const auto callPoints = std::make_shared<DialledNumbers>(table);
    const Query& query = kQueries[state.range(0)];
    ContactList shorterAnswer;
    for (const auto& contact : table) {
        if (contact->name()->contains(query.shorter, Qt::CaseInsensitive) ||
            contact->organisation()->contains(query.shorter, Qt::CaseInsensitive))
            shorterAnswer.append(contact);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>(table, callPoints);
        world->controller->contactCache().addResultsFromUserInputContactSearchFor(shorterAnswer, {query.shorter}, world->source.get(),
                                                                                  true);
        // The keystroke before: the shorter input, listed from its cached answer.
        world->controller->searchForContactsWithUserInput(query.shorter);
        state.ResumeTiming();
        world->controller->searchForContactsWithUserInput(query.longer);
        state.PauseTiming();
        if (world->source->activeSearchInProgress())
            state.SkipWithError("not answered from the cache");
        state.counters["rows"] = double(world->controller->currentUserInputSearchResultsCount());
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(UserInputSearchFromCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the main thread the searches hand their answers to
    return runBenchmarks(argc, argv);
}
