/*
 * Keeps track of the highest program version that has run and orders versions by comparing runs of
 * characters. init() reads the running and the stored version and decides through compareVersion()
 * whether to store a new one; compareVersion() relies on splitVersionString(), which sorts
 * characters with typeOfCharacter(). The version found at start stays in memory, so
 * previousReleaseWasLessOrEqualToVersion() can still answer after the stored one has been
 * replaced. The two test methods write samples and results to the log.
 */
#include "update/UpdateManager.h"
#include "update/settings_keys.h"

#include "connections/trace_keys.h"

#include "foundation/QKLog.h"

#include "core/bundle.h"
#include "core/format.h"
#include "core/shared_instance.h"
#include "core/user_defaults.h"

#include <utility>

using namespace velmor::trace;

using namespace velmor::settings;

using namespace Qt::StringLiterals;

namespace {

QString describe(const std::optional<QString>& version)
{
    return version ? *version : u"(null)"_s;
}

// A list of runs as "%@" prints an array.
velmor::Value asValue(const QStringList& runs)
{
    return velmor::Value(velmor::Array(runs.begin(), runs.end()));
}

// The samples of the diagnostics, with what they should give.
struct SplitSample {
    std::optional<QString> input;
    QStringList expected;
};
struct CompareSample {
    std::optional<QString> version;
    std::optional<QString> otherVersion;
    std::int64_t expected;
};

QList<SplitSample> splitSamples()
{
    return {
        {u"126"_s, {u"126"_s}},
        {u"126+"_s, {u"126"_s, u"+"_s}},
        {u"126.1"_s, {u"126"_s, u"1"_s}},
        {u"126.1+"_s, {u"126"_s, u"1"_s, u"+"_s}},
        {u"126a"_s, {u"126"_s, u"a"_s}},
        {u"126a+"_s, {u"126"_s, u"a"_s, u"+"_s}},
        {u"126a1"_s, {u"126"_s, u"a"_s, u"1"_s}},
        {u"126,1,4"_s, {u"126"_s, u"1"_s, u"4"_s}},
        {u"126 1 4"_s, {u"126"_s, u"1"_s, u"4"_s}},
        {u"126..2"_s, {u"126"_s, u"2"_s}},
        {u"126++2"_s, {u"126"_s, u"+"_s, u"+"_s, u"2"_s}},
        {u""_s, {}},
        {std::nullopt, {}},
    };
}

QList<CompareSample> compareSamples()
{
    return {
        {u"126"_s, u"127"_s, -1},         {u"126"_s, u"126.1"_s, -1},  {u"126.1.9"_s, u"126.1"_s, 1}, {u"126.1.9++"_s, u"126.1.9++"_s, 0},
        {u"126.0.9"_s, u"126.1.9"_s, -1}, {u"126+"_s, u"126.1"_s, -1}, {std::nullopt, u"1"_s, -1},    {u"-101"_s, std::nullopt, 1},
        {std::nullopt, std::nullopt, 0},
    };
}

} // namespace

UpdateManager::UpdateManager() = default;

UpdateManager::~UpdateManager() = default;

std::shared_ptr<UpdateManager> UpdateManager::sharedInstance()
{
    return velmor::sharedInstanceOf<UpdateManager>();
}

bool UpdateManager::init()
{
    velmor::UserDefaults& defaults = velmor::UserDefaults::standard();
    const velmor::Value current = velmor::Bundle::mainBundle()->objectForInfoDictionaryKey(u"CFBundleShortVersionString"_s);
    m_currentApplicationVersion = current.isString() ? std::optional<QString>(current.string()) : std::nullopt;
    // Read before the store below, so the member keeps the earlier version: with 3.0 stored and
    // 3.1 running, 3.1 is stored and the member stays 3.0. A downgrade leaves the stored value as
    // it is. With nothing stored, the null counts as older and the running version is saved.
    m_previousHighestApplicationVersion = defaults.stringForKey(PreviousVersion);
    // A program without a version never replaces what is stored.
    if (m_currentApplicationVersion && compareVersion(m_currentApplicationVersion, m_previousHighestApplicationVersion) > 0)
        defaults.setObject(PreviousVersion, velmor::Value(*m_currentApplicationVersion));
    return true;
}

std::int32_t UpdateManager::typeOfCharacter(const QString& character)
{
    if (character.isEmpty())
        return Other;
    const QChar c = character.at(0);
    if (c.isDigit())
        return Digit;
    if (c == u'+')
        return Plus;
    if (c == u'.' || c == u',' || c == u' ')
        return Separator;
    return Other;
}

QStringList UpdateManager::splitVersionString(const std::optional<QString>& version)
{
    QStringList runs;
    if (!version || version->isEmpty())
        return runs;
    const QString& text = *version;
    QString run = text.left(1);
    // For "126.1+" the runs come out as 126, 1 and +: a change of type closes the run, a separator
    // puts nothing in its place, and the last run is added after the loop.
    std::int32_t previous = typeOfCharacter(run);
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QString character = text.mid(i, 1);
        const std::int32_t type = typeOfCharacter(character);
        // Only digits and other characters join up; a repeated "+" has to start a new run, so "++"
        // gives two.
        if (type == previous && (type == Digit || type == Other)) {
            run += character;
        } else {
            // After a separator there is no run to close, which is why "126..2" gives no empty run
            // between 126 and 2.
            if (previous != Separator)
                runs.append(run);
            run = type == Separator ? QString() : character;
        }
        previous = type;
    }
    // Nothing in the loop closes the last run. With "126." it is empty, yet it counts in
    // compareVersion(), where "126." is newer than "126".
    runs.append(run);
    return runs;
}

std::int64_t UpdateManager::compareVersion(const std::optional<QString>& version, const std::optional<QString>& otherVersion)
{
    if (!version && !otherVersion)
        return 0;
    if (!version)
        return -1;
    if (!otherVersion)
        return 1;
    const QStringList runs = splitVersionString(version);
    const QStringList otherRuns = splitVersionString(otherVersion);
    const qsizetype common = std::min(runs.size(), otherRuns.size());
    for (qsizetype i = 0; i < common; ++i) {
        // The first differing run decides and later ones are not looked at: "126a" against "126.1"
        // compares "a" with "1" and gives 1.
        const int order = QString::compare(runs.at(i), otherRuns.at(i), Qt::CaseSensitive);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    if (runs.size() == otherRuns.size())
        return 0;
    // For 126.1.9 against 126.1 the two common runs are equal and three runs beat two, so the
    // result is 1.
    return runs.size() > otherRuns.size() ? 1 : -1;
}

bool UpdateManager::previousReleaseWasLessOrEqualToVersion(const QString& version) const
{
    // With nothing stored before this run the left side is null, so the comparison gives -1 and
    // the answer is true for any version.
    return compareVersion(m_previousHighestApplicationVersion, version) <= 0;
}

// Nothing is asserted: expected and actual runs are logged one below the other for a reader to
// compare.
void UpdateManager::testSplitVersionString() const
{
    QKLog::writeLine(u"testSplitVersionString\n"_s);
    for (const SplitSample& sample : splitSamples())
        QKLog::writeLine(velmor::format(u"input:    %@\nexpected: %@\nresults:  %@\n\n", describe(sample.input), asValue(sample.expected),
                                        asValue(splitVersionString(sample.input))));
}

void UpdateManager::testCompareVersion() const
{
    for (const CompareSample& sample : compareSamples())
        QKLog::writeLine(velmor::format(u"input: %@ / %@\nexpected: %ld\nresults:  %ld\n\n", describe(sample.version),
                                        describe(sample.otherVersion), sample.expected,
                                        compareVersion(sample.version, sample.otherVersion)));
}

void UpdateManager::performUpdateTasksAfterApplicationDidFinishLaunching()
{
    // Nothing to update here; the line marks the end of launch for whoever measures start-up.
    QKLog::traceSelf(this, "performUpdateTasksAfterApplicationDidFinishLaunching", TraceStartup).logUsingFormat(u"launch finished");
}

void UpdateManager::performUpdateTasksAfterConnectingTelephonyConnection(const std::shared_ptr<QKTelephonyConnection>&) {}
