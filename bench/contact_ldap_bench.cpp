// An inbound caller looked up in a directory of 10,000 people on a private slapd
// (telephoneNumber indexed for equality and substrings, as an administrator would):
// "Source" runs from the controller's request to the contact announced on the main thread,
// connect and bind included (the source holds no connection at rest); "Ldapsearch" runs
// the ldapsearch tool with the same filter and attributes against the same server, the
// whole process. Each is repeated 100 times; compare the medians. Goal: the source within
// 5 ms of ldapsearch.

#include "contacts/ContactDataSourceLDAP.h"
#include "contacts/ContactSearchController.h"
#include "contacts/contact_search_notifications.h"
#include "contacts/ldap_filter.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/notification_center.h"
#include "core/scheduler.h"
#include "core/user_defaults.h"

#include "private_slapd.h"
#include "run_benchmarks.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Bounds both the entries written and the callers asked for, so every number looked up belongs to
// an entry (persons 0 to 9999).
constexpr int kPeople = 10000;

const QString kBase = QStringLiteral("dc=example,dc=com");

// Adding 1000000 keeps every number nine digits long: person 37 gives "301000037". Being equally
// long and distinct, no number is the suffix of another, so a suffix search matches one person.
QString numberOf(int person)
{
    return QStringLiteral("30%1").arg(1000000 + person);
}

// Returns false when the file can't be opened or takes fewer bytes than given. The file is closed
// on return, before the server is started on it.
bool writeDirectory(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The parents stand before the people, since an LDAP entry needs its parent to exist. The
    // empty line ends each record.
    QByteArray ldif = "dn: dc=example,dc=com\nobjectClass: dcObject\nobjectClass: organization\ndc: example\no: Example\n\n"
                      "dn: ou=people,dc=example,dc=com\nobjectClass: organizationalUnit\nou: people\n\n";
    for (int i = 0; i < kPeople; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Person 37 is stored as "+49 301000037" but looked up as "301000037", so only a match on
        // the end of the number finds the entry. inetOrgPerson requires sn, hence the bare index
        // there.
        ldif += "dn: cn=Person " + n + ",ou=people,dc=example,dc=com\nobjectClass: inetOrgPerson\ncn: Person " + n + "\nsn: " + n +
                "\no: Example Trading\nmail: person" + n + "@example.com\ntelephoneNumber: +49 " + numberOf(i).toLatin1() + "\n\n";
    }
    return file.write(ldif) == ldif.size();
}

// A line whose numbers carry no dial prefix: the caller's number is looked up as it came.
class PrefixFreeConnection : public QKTelephonyConnection {
public:
    QString noPrefixesNumberForNumber(const std::optional<QString>& number) const override { return number.value_or(QString()); }
};

// What both benchmarks share, built once by world(). A non-empty `failure` means the setup stopped
// early and later members may be null, so callers check it first. The controller holds a pointer
// to `clock` and must go before it.
struct World {
    QTemporaryDir home;
    std::unique_ptr<velmor::test::PrivateSlapd> slapd;
    std::shared_ptr<ContactSearchController> controller;
    std::shared_ptr<QKTelephonyConnection> connection;
    velmor::ManualScheduler clock{velmor::Date{1000.0}};
    QString failure;
};

// Stays null until a benchmark calls world(), so main can tell whether there is anything to take
// down without starting a server for it.
World* g_world = nullptr;

World& world()
{
    static World* const w = g_world = [] {
        auto* made = new World;
        // Makes libldap ignore its configuration files and environment settings. The ldapsearch
        // process inherits this, so both sides run without the machine's own LDAP defaults.
        qputenv("LDAPNOINIT", "1");
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            qputenv(name, made->home.path().toUtf8());
        const QString ldif = made->home.filePath(QStringLiteral("people.ldif"));
        if (!writeDirectory(ldif)) {
            made->failure = QStringLiteral("could not write the directory");
            return made;
        }
        made->slapd = std::make_unique<velmor::test::PrivateSlapd>(ldif);
        if (!made->slapd->isRunning()) {
            made->failure = made->slapd->failure();
            return made;
        }
        velmor::UserDefaults::resetStandardForTesting(QStringLiteral("org.velmor.ldap.bench"));
        velmor::UserDefaults& defaults = velmor::UserDefaults::standard();
        defaults.setPersistentDomain({});
        defaults.setObject(QStringLiteral("LDAPEnabled"), true);
        defaults.setObject(QStringLiteral("LDAPServer"), made->slapd->hostAndPort());
        defaults.setObject(QStringLiteral("LDAPUserDN"), QString());
        defaults.setObject(QStringLiteral("LDAPSearchBase"), kBase);
        // The same matching as the filter built for ldapsearch below; changing one without the
        // other would compare different searches.
        defaults.setObject(QStringLiteral("LDAPPhoneNumberSearchVersion"), QStringLiteral("Suffix"));
        ContactDataSourceLDAP::setServices({[] { return QString(); }, {}, nullptr});
        made->controller = std::make_shared<ContactSearchController>();
        ContactSearchEnvironment environment;
        environment.clock = &made->clock;
        made->controller->initWithEnvironment(environment);
        made->controller->setupDataSources();
        made->connection = std::make_shared<PrefixFreeConnection>();
        return made;
    }();
    return *w;
}

void PhoneNumberLookUp_Source(benchmark::State& state)
{
    World& w = world();
    if (!w.failure.isEmpty()) {
        state.SkipWithError(w.failure.toStdString().c_str());
        return;
    }
    // Static because each repetition calls this function anew; a plain local would ask for person
    // 0 every time. 37 shares no factor with 10,000, so the callers run 0, 37, 74 and, at the
    // 272nd lookup, 27, repeating only after 10,000.
    static int next = 0;
    std::size_t found = 0;
    // The observer writes to the local `found`, so it must not outlive this call. An announcement
    // without contacts adds 0 and leaves the loop below waiting.
    const velmor::ObserverToken token = velmor::NotificationCenter::defaultCenter().addObserver(
        QString(kPhoneNumberSearchResultsAvailableNotification), nullptr, [&found](const velmor::Notification& n) {
            if (const auto* results = dynamic_cast<const PhoneNumberSearchResults*>(n.object))
                found += static_cast<std::size_t>(results->foundContacts.size());
        });
    for (auto _ : state) {
        // A new caller each time: a repeated one would be answered from the cache.
        const QString number = numberOf((next++ * 37) % kPeople);
        found = 0;
        w.controller->searchForContactsWithPhoneNumber(number, velmor::Value(std::int64_t{next}), w.connection);
        while (found == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Let the source go idle (and disconnect) outside the measurement.
    for (int i = 0; i < 100; ++i)
        QCoreApplication::processEvents();
}
// One iteration per repetition makes each lookup a sample of its own, so the median is over 100
// lookups. Real time is needed because the work is done largely outside this thread.
BENCHMARK(PhoneNumberLookUp_Source)
    ->Iterations(1)
    ->Repetitions(100)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void PhoneNumberLookUp_Ldapsearch(benchmark::State& state)
{
    World& w = world();
    const QString ldapsearch = QStandardPaths::findExecutable(QStringLiteral("ldapsearch"));
    if (!w.failure.isEmpty() || ldapsearch.isEmpty()) {
        state.SkipWithError(w.failure.isEmpty() ? "ldapsearch is not installed" : w.failure.toStdString().c_str());
        return;
    }
    // The attributes the filter compares with the number; `requested` below lists those the server
    // sends back.
    const QStringList attributes{QStringLiteral("homephone"),
                                 QStringLiteral("homePhone"),
                                 QStringLiteral("telephonenumber"),
                                 QStringLiteral("telephoneNumber"),
                                 QStringLiteral("mobiletelephonenumber"),
                                 QStringLiteral("mobile")};
    const QStringList requested{QStringLiteral("cn"),
                                QStringLiteral("o"),
                                QStringLiteral("mail"),
                                QStringLiteral("telephonenumber"),
                                QStringLiteral("telephoneNumber"),
                                QStringLiteral("homephone"),
                                QStringLiteral("homePhone"),
                                QStringLiteral("mobiletelephonenumber"),
                                QStringLiteral("mobile")};
    // A counter of its own, starting at 0 like the source's, so both benchmarks ask for the same
    // sequence of people.
    static int next = 0;
    for (auto _ : state) {
        const QString number = numberOf((next++ * 37) % kPeople);
        const QString filter = ldapPhoneNumberFilter(ldapPhoneNumberFilterValue(number, LDAPPhoneNumberSearchVersion::Suffix), attributes);
        QProcess tool;
        // The arguments go to the tool without a shell, so the filter's parentheses and asterisks
        // need no quoting. -x binds simply, here without a name, and -LLL leaves out comments and
        // the version line.
        tool.start(ldapsearch, QStringList{QStringLiteral("-x"), QStringLiteral("-LLL"), QStringLiteral("-H"), w.slapd->uri(),
                                           QStringLiteral("-b"), kBase, filter} +
                                   requested);
        tool.waitForFinished(30000);
        // Each entry found begins with a "dn: " line, so a tool that didn't start or matched
        // nobody is reported instead of being timed as a quick answer.
        if (!tool.readAllStandardOutput().contains("dn: ")) {
            state.SkipWithError("ldapsearch found nobody");
            return;
        }
    }
}
BENCHMARK(PhoneNumberLookUp_Ldapsearch)
    ->Iterations(1)
    ->Repetitions(100)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the main thread the searches hand their answers to
    const int status = runBenchmarks(argc, argv);
    // The controller (and its source) go first, then the server stops.
    if (g_world) {
        // World is never deleted, so its parts are released here, while the application object
        // still exists. After a failed setup these pointers may be null, and reset() then does
        // nothing.
        g_world->controller.reset();
        g_world->slapd.reset();
    }
    return status;
}
