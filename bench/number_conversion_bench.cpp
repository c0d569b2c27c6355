// Conversions per second on the main routes of the number converter (dialable to
// international, international to phone book, typed input to dialable), measured in the
// same run as libphonenumber parsing the same numbers and formatting them to E.164.
// Goal: each route at least ten times libphonenumber's rate; the ratios are printed at
// the end.
#include "QKTelephony/QKTelephonyConfigurationSource.h"
#include "QKTelephony/QKTelephonyNumberConverter.h"

#include "example_dialling_plan.h"

#include <benchmark/benchmark.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <QString>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Compares two phone number libraries over the same inputs and prints their ratio. This class
// feeds the converter a fixed configuration, built once and shared, so reading a snapshot never
// rebuilds it. A route number ties the rest together: it is the benchmark argument, selects the
// numbers and the conversion, and is read back from the run's name by the reporter. The reporter
// collects the rates as runs finish and prints the table only at the end.
class BenchConnection : public QKTelephonyConfigurationSource {
public:
    BenchConnection()
        : m_configuration(std::make_shared<const velmor::Dictionary>(configuration()))
    {}
    std::shared_ptr<const velmor::Dictionary> configurationSnapshot() const override { return m_configuration; }
    bool longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix() const override { return true; }

private:
    // The example plan with its prefixes including the local one, in a connection's whole
    // configuration.
    static velmor::Dictionary configuration()
    {
        velmor::Dictionary settings = velmor::test::examplePlan();
        // Says in the settings what the override above answers with true; the two have to agree.
        settings.insert(QStringLiteral("longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix"), QStringLiteral("1"));
        settings.insert(QStringLiteral("name"), QStringLiteral("Office"));
        settings.insert(QStringLiteral("server"), QStringLiteral("pbx.example.org"));
        settings.insert(QStringLiteral("port"), QStringLiteral("2300"));
        settings.insert(QStringLiteral("isActive"), QStringLiteral("1"));
        return settings;
    }

    std::shared_ptr<const velmor::Dictionary> m_configuration;
};

// The values double as indexes into kNumbers and kRouteNames and as the arguments 0 to 2 of both
// registrations. Adding or reordering a route means changing all of these together.
enum Route { DialableToInternational, InternationalToPhoneBook, TypedInputToDialable };

const std::array<std::vector<std::string>, 3> kNumbers = {{
    {"0555666", "0040555666", "000331234567", "0123456"},
    {"+49 30 555 666", "+49 40 555 666", "+33 1 23 45 67 89", "+49 30 1234-56"},
    {"+49 (30) 555-666", "tel:+49 40 555666", "030 / 555 666", "+33 1 23 45 67 89"},
}};

void BM_Velmor(benchmark::State& state)
{
    const auto route = static_cast<Route>(state.range(0));
    const auto connection = std::make_shared<BenchConnection>();
    const QKTelephonyNumberConverter converter{connection};
    // Converted to QString before the loop, so the measured time holds no change of encoding.
    std::vector<QString> numbers;
    for (const std::string& number : kNumbers[route])
        numbers.push_back(QString::fromStdString(number));
    for (auto _ : state) {
        for (const QString& number : numbers) {
            QString result;
            switch (route) {
            case DialableToInternational: result = converter.internationalNumberForDialableNumber(number); break;
            case InternationalToPhoneBook: result = converter.phoneBookNumberForInternationalNumber(number); break;
            case TypedInputToDialable: result = converter.dialableNumberForNumber(number); break;
            }
            benchmark::DoNotOptimize(result);
        }
    }
    // Counting numbers rather than loop passes makes items_per_second a rate of conversions: 1000
    // iterations over 4 numbers count as 4000. The reporter relies on this counter.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(numbers.size()));
}

void BM_LibPhoneNumber(benchmark::State& state)
{
    const auto route = static_cast<Route>(state.range(0));
    const i18n::phonenumbers::PhoneNumberUtil& util = *i18n::phonenumbers::PhoneNumberUtil::GetInstance();
    for (auto _ : state) {
        for (const std::string& number : kNumbers[route]) {
            i18n::phonenumbers::PhoneNumber parsed;
            std::string formatted;
            // "DE" is the region assumed for numbers without a leading plus. One that doesn't
            // parse leaves the text empty but still counts as an item.
            if (util.Parse(number, "DE", &parsed) == i18n::phonenumbers::PhoneNumberUtil::NO_PARSING_ERROR)
                util.Format(parsed, i18n::phonenumbers::PhoneNumberUtil::E164, &formatted);
            benchmark::DoNotOptimize(formatted);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kNumbers[route].size()));
}

const char* const kRouteNames[] = {"dialable to international", "international to phone book", "typed input to dialable"};

BENCHMARK(BM_Velmor)->DenseRange(0, 2)->ArgName("route");
BENCHMARK(BM_LibPhoneNumber)->DenseRange(0, 2)->ArgName("route");

// Prints the rates side by side once all runs are done.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The base class prints its usual lines first; the loop below only collects.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates such as the mean of repeated runs are passed over. With repetitions, the
            // last single run of a route is the one kept.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.benchmark_name();
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end())
                continue;
            // The name ends in the route, as in BM_Velmor/route:2, which gives 2. This holds only
            // for one-digit routes and as long as no option on the registration appends a further
            // part to the name.
            const int route = name.back() - '0';
            (name.rfind("BM_Velmor", 0) == 0 ? m_ours : m_theirs)[route] = rate->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-30s %18s %18s %8s\n", "route", "converter /s", "libphonenumber /s", "ratio");
        for (const auto& [route, ours] : m_ours) {
            // A filter on the command line can leave out the other library's run. The rate is then
            // 0, the ratio prints as 0.0x and the goal isn't judged. With both present, 5,000,000
            // against 400,000 gives 12.5x and no remark.
            const double theirs = m_theirs.count(route) ? m_theirs[route] : 0.0;
            std::printf("%-30s %18.0f %18.0f %7.1fx%s\n", kRouteNames[route], ours, theirs, theirs > 0 ? ours / theirs : 0.0,
                        theirs > 0 && ours / theirs < 10.0 ? "  (below the 10x goal)" : "");
        }
    }

private:
    // Keyed by route, so the table comes out in Route order whatever order the runs had.
    std::map<int, double> m_ours;
    std::map<int, double> m_theirs;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    // Passing the reporter puts it in place of the default console one, so it has to print the
    // ordinary results as well.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
