/*
 * Gathers facts about the application, the operating system and the hardware into dictionaries of
 * strings, builds one-line texts from them and writes the start-up report. The text builders
 * gather afresh on each call instead of keeping results, and an absent entry makes them choose a
 * shorter wording. standardStartupLog() drives the report: it sets two thread-local flags, logs
 * the facts and then the active switches. getAppInformation() runs several times on the way and
 * reads those flags, so that a gap in the Info.plist is named by its first run alone.
 */
#include "foundation/QKLogInfo.h"

#include "foundation/QKLog.h"
#include "foundation/process_info.h"
#include "foundation/system_version.h"

#include "core/bundle.h"
#include "core/format.h"
#include "core/user_defaults.h"

#include <QFile>

#include <algorithm>

#include <unistd.h>

namespace {

const QString kSeparator = QString(68, u'-');

// A value that is not a string counts as absent, so callers need just one test before they format
// it.
std::optional<QString> entry(const velmor::Dictionary& dictionary, const QString& key)
{
    const velmor::Value value = dictionary.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.string();
}

// A report asks for the application's information several times; what its Info.plist
// lacks is named at the first of them only.
thread_local bool t_inReport = false;
// Takes the value of t_inReport at the end of each gathering, so it becomes true only within a
// report. Being thread-local, it does not silence a gathering that another thread makes during the
// report.
thread_local bool t_appInformationReported = false;

void logAppInformationProblem(const QString& format, const QString& argument = {})
{
    // Both flags are needed: outside a report each gathering logs its problems again, and within
    // one the first gathering must still be heard.
    if (t_inReport && t_appInformationReported)
        return;
    QKLog::logClass<QKLogInfo>("getAppInformation").logAlways(true).logWithFormat(format, argument);
}

// How to turn a switch off: the argument that set it, or the key in the settings file.
QString howToUndo(const QString& name, bool setToNo)
{
    velmor::UserDefaults& defaults = velmor::UserDefaults::standard();
    // The argument is looked for first, so a name given on the command line gets the argument hint
    // even when the settings file holds the same key; setToNo then has no effect.
    if (defaults.argumentDomain().contains(name))
        return velmor::format(QStringLiteral("leave out the argument -%@"), name);
    if (setToNo)
        return velmor::format(QStringLiteral("set %@ to NO in %@"), name, defaults.persistentDomainPath());
    return velmor::format(QStringLiteral("remove %@ from %@"), name, defaults.persistentDomainPath());
}

// The first line of a small system file, cut as a 100-byte buffer would cut it.
std::optional<QString> firstLineOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The limit counts bytes before decoding, so a cut inside a multi-byte UTF-8 character leaves
    // a replacement character at the end. Trimming drops the line end, and a line of blanks then
    // counts as no line.
    QByteArray line = file.readLine(100).trimmed();
    if (line.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(line);
}

QStringList sortedCaseInsensitively(QStringList names)
{
    // The stable sort keeps names that differ only in letter case in the order they came in.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return names;
}

void logLine(const QString& line)
{
    QKLog::logAlways(true).log(line);
}

} // namespace

velmor::Dictionary QKLogInfo::getAppInformation()
{
    const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle();
    // A missing bundle gives a null value here, which fails the dictionary test below. That early
    // return is what allows the later code to use the bundle pointer without another check.
    const velmor::Value info = bundle ? bundle->infoDictionary() : velmor::Value();
    if (!info.isDictionary()) {
        logAppInformationProblem(QStringLiteral("This application does not have an info dictionary"));
        // The flag is set at the two exits and not when a problem is logged; otherwise the first
        // gap found would silence the others of the same gathering.
        t_appInformationReported = t_inReport;
        return {};
    }
    velmor::Dictionary result;
    if (const std::optional<QString> identifier = bundle->bundleIdentifier())
        result.insert(QStringLiteral("appIdentifier"), velmor::Value(*identifier));
    else
        logAppInformationProblem(QStringLiteral("This application does not have an appIdentifier!"));

    const QString name = QKFoundation::shortApplicationName();
    // The name is entered whenever there is an info dictionary, so the "(unknown app name)" text
    // of appInfoString() belongs to the case where the dictionary comes back empty.
    result.insert(QStringLiteral("shortApplicationName"), velmor::Value(name));
    const QStringList localizations = bundle->preferredLocalizations();
    if (!localizations.isEmpty())
        result.insert(QStringLiteral("appLocalization"), velmor::Value(localizations.join(QStringLiteral(", "))));

    const std::optional<QString> shortVersion = info.value(QStringLiteral("CFBundleShortVersionString")).stringValue();
    if (shortVersion)
        result.insert(QStringLiteral("shortVersionString"), velmor::Value(*shortVersion));
    else
        logAppInformationProblem(QStringLiteral("The info dictionary of %@ does not contain a CFBundleShortVersionString!"), name);
    const std::optional<QString> version = info.value(QStringLiteral("CFBundleVersion")).stringValue();
    if (version)
        result.insert(QStringLiteral("versionString"), velmor::Value(*version));
    else
        logAppInformationProblem(QStringLiteral("The info dictionary of %@ does not contain a CFBundleVersion!"), name);
    t_appInformationReported = t_inReport;
    return result;
}

QString QKLogInfo::appInfoString()
{
    const velmor::Dictionary info = getAppInformation();
    const QString name = entry(info, QStringLiteral("shortApplicationName")).value_or(QStringLiteral("(unknown app name)"));
    const std::optional<QString> shortVersion = entry(info, QStringLiteral("shortVersionString"));
    const std::optional<QString> version = entry(info, QStringLiteral("versionString"));
    // With the name "App", short version "2.1" and version "310" the result is "App 2.1 v310".
    // Without the short version it is "App v310"; the "v" marks the second number even when it
    // stands alone.
    if (shortVersion && version)
        return velmor::format(QStringLiteral("%@ %@ v%@"), name, *shortVersion, *version);
    if (shortVersion)
        return velmor::format(QStringLiteral("%@ %@"), name, *shortVersion);
    if (version)
        return velmor::format(QStringLiteral("%@ v%@"), name, *version);
    return name;
}

velmor::Dictionary QKLogInfo::getSystemInformation()
{
    const velmor::Dictionary system = QKFoundation::systemVersionDictionary();
    velmor::Dictionary result;
    // Copies an entry under its new name and leaves it out when the source has no string for it,
    // so absence passes through to the caller.
    const auto copy = [&](const QString& from, const QString& to) {
        if (const std::optional<QString> value = entry(system, from))
            result.insert(to, velmor::Value(*value));
    };
    copy(QStringLiteral("ProductVersion"), QStringLiteral("osVersion"));
    copy(QStringLiteral("ProductBuildVersion"), QStringLiteral("osBuild"));
    copy(QStringLiteral("ProductName"), QStringLiteral("osNameInternal"));
    // Unlike the entries above, osName is entered in every case. A caller that must know whether
    // the system gave a name has to look at osNameInternal, which stays absent when "Linux" stands
    // in.
    result.insert(QStringLiteral("osName"), velmor::Value(entry(system, QStringLiteral("ProductName")).value_or(QStringLiteral("Linux"))));
    return result;
}

QString QKLogInfo::osInfoString()
{
    const velmor::Dictionary system = getSystemInformation();
    const QString name = entry(system, QStringLiteral("osName")).value_or(QStringLiteral("(unknown OS)"));
    const std::optional<QString> version = entry(system, QStringLiteral("osVersion"));
    const std::optional<QString> build = entry(system, QStringLiteral("osBuild"));
    // For example, name "Linux", version "6.1.0" and build "6.1.0-18-amd64" give "Linux 6.1.0
    // (6.1.0-18-amd64)".
    if (version && build)
        return velmor::format(QStringLiteral("%@ %@ (%@)"), name, *version, *build);
    if (version)
        return velmor::format(QStringLiteral("%@ %@"), name, *version);
    if (build)
        return velmor::format(QStringLiteral("%@ (%@)"), name, *build);
    return velmor::format(QStringLiteral("%@ (unknown OS version)"), name);
}

std::optional<QString> QKLogInfo::osNameAndVersionString()
{
    const velmor::Dictionary system = getSystemInformation();
    const std::optional<QString> name = entry(system, QStringLiteral("osName"));
    const std::optional<QString> version = entry(system, QStringLiteral("osVersion"));
    if (name && version)
        return velmor::format(QStringLiteral("%@ %@"), *name, *version);
    if (name)
        return velmor::format(QStringLiteral("%@ (unknown version)"), *name);
    if (version)
        return velmor::format(QStringLiteral("(unknown OS name) %@"), *version);
    return std::nullopt;
}

std::optional<QString> QKLogInfo::osVersionString()
{
    return entry(getSystemInformation(), QStringLiteral("osVersion"));
}

// Each fact is gathered independently, so one unreadable source leaves the others in place; when
// all fail, the dictionary is empty.
velmor::Dictionary QKLogInfo::getHardwareInformation()
{
    velmor::Dictionary result;
    if (const std::optional<QString> model = firstLineOf(QStringLiteral("/sys/devices/virtual/dmi/id/product_name")))
        result.insert(QStringLiteral("model"), velmor::Value(*model));
    // sysconf() returns -1 when it cannot tell, so the tests for a positive number keep failed
    // readings out of the dictionary.
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (cores > 0)
        result.insert(QStringLiteral("nCores"), velmor::Value(velmor::format(QStringLiteral("%d"), int(cores))));
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        // The cast comes before the multiplication, so the product is formed in 64 bits even where
        // long has 32. For example, 4194304 pages of 4096 bytes are 17179869184 bytes, which gives
        // 16384.
        const long long megabytes = (static_cast<long long>(pages) * pageSize) / 1048576;
        result.insert(QStringLiteral("ramMB"), velmor::Value(velmor::format(QStringLiteral("%lld"), megabytes)));
    }
    return result;
}

std::optional<QString> QKLogInfo::hardwareInfoString()
{
    const velmor::Dictionary hardware = getHardwareInformation();
    QStringList parts;
    if (const std::optional<QString> model = entry(hardware, QStringLiteral("model")))
        parts.append(*model);
    // The count is already text at this point, so the plural is chosen by comparing with "1": "1
    // processor core", but "8 processor cores".
    if (const std::optional<QString> cores = entry(hardware, QStringLiteral("nCores")))
        parts.append(
            velmor::format(QStringLiteral("%@ processor core%@"), *cores, *cores == QStringLiteral("1") ? QString() : QStringLiteral("s")));
    if (const std::optional<QString> megabytes = entry(hardware, QStringLiteral("ramMB")))
        parts.append(velmor::format(QStringLiteral("%@ MB RAM"), *megabytes));
    if (parts.isEmpty())
        return std::nullopt;
    // The brackets and separators go around whatever was found: without a model the result is, for
    // example, "[8 processor cores; 16384 MB RAM]".
    return u'[' + parts.join(QStringLiteral("; ")) + u']';
}

void QKLogInfo::logAppAndSystemInformation()
{
    // The application's information is gathered here and again inside appInfoString(). When this
    // method is called outside standardStartupLog(), both gatherings log what the Info.plist
    // lacks.
    const std::optional<QString> localizations = entry(getAppInformation(), QStringLiteral("appLocalization"));
    const QString localizationText = localizations ? velmor::format(QStringLiteral(" (%@)"), *localizations) : QString();
    QKLog::logAlways(true).logWithFormat(QStringLiteral("%@%@, running on %@"), appInfoString(), localizationText, osInfoString());
    if (const std::optional<QString> hardware = hardwareInfoString())
        logLine(*hardware);
}

void QKLogInfo::logTracelogAndFeatureRelatedUserDefaults()
{
    // Trace keys come from QKLog, which knows which are active; the other three lists are picked
    // from the user defaults by the beginning of the key.
    const QStringList traceKeys = sortedCaseInsensitively(QKLog::activatedTraceDefaultsKeys());
    const velmor::Dictionary defaults = velmor::UserDefaults::standard().dictionaryRepresentation();
    QStringList enabling, disabling, modifying;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        // A switch that is present but false is not in force and is left out, so "EnableX" set to
        // NO does not appear under the enabling features.
        if (!it.value().boolValue())
            continue;
        // The prefixes are matched with letter case, and a key enters at most one of these three
        // lists.
        if (it.key().startsWith(QStringLiteral("Enable")))
            enabling.append(it.key());
        else if (it.key().startsWith(QStringLiteral("Disable")))
            disabling.append(it.key());
        else if (it.key().startsWith(QStringLiteral("Debug")))
            modifying.append(it.key());
    }
    enabling = sortedCaseInsensitively(enabling);
    disabling = sortedCaseInsensitively(disabling);
    modifying = sortedCaseInsensitively(modifying);

    // The longest name is taken over all four lists, not per section, so that the hints line up
    // across the sections with a fixed text.
    qsizetype longest = 0;
    for (const QStringList* list : std::initializer_list<const QStringList*>{&traceKeys, &enabling, &disabling, &modifying}) {
        for (const QString& name : *list)
            longest = std::max(longest, name.size());
    }
    const qsizetype width = longest + 1;
    // Gives the blanks that follow the fixed text, not the name itself. With a longest name of 12
    // characters the width is 13, so a name of 9 gets 4 blanks and the longest gets 1.
    const auto pad = [width](const QString& name) { return QString(std::max<qsizetype>(width - name.size(), 0), u' '); };
    const std::optional<QString> identifier = entry(getAppInformation(), QStringLiteral("appIdentifier"));

    struct Section {
        // Refers to the lists of the enclosing method without copying them, so a Section must not
        // outlive that call.
        const QStringList& names;
        QString heading;
        QString hint; // the line with the bundle identifier known
        // Passed to howToUndo(): a trace key is turned off by setting it to NO, a feature switch
        // by removing its key.
        bool undoneBySettingNo;
    };
    const Section sections[] = {
        {traceKeys, QStringLiteral("Debug logging:"), QStringLiteral("%@ is active.%@ Deactivate using: %@"), true},
        {enabling, QStringLiteral("Feature enabling:"), QStringLiteral("%@ is active.%@ Disable the feature using: %@"), false},
        {disabling, QStringLiteral("Feature disabling:"), QStringLiteral("%@ is active.%@ Reenable the feature using: %@"), false},
    };
    for (const Section& section : sections) {
        if (section.names.isEmpty())
            continue;
        logLine(section.heading);
        for (const QString& name : section.names) {
            // Without a bundle identifier the line names the switch but gives no way to undo it,
            // not even for one set by an argument.
            if (identifier)
                QKLog::logAlways(true).logWithFormat(section.hint, name, pad(name), howToUndo(name, section.undoneBySettingNo));
            else
                QKLog::logAlways(true).logWithFormat(QStringLiteral("%@ is active."), name);
        }
        // The separator belongs to the section, so an empty section leaves neither a heading nor a
        // line behind.
        logLine(kSeparator);
    }
    if (!modifying.isEmpty()) {
        logLine(QStringLiteral("Feature modifying:"));
        for (const QString& name : modifying) {
            // Read from the same dictionary that selected the key, so the value shown is the one
            // that passed the test above.
            const velmor::Value value = defaults.value(name);
            if (identifier)
                QKLog::logAlways(true).logWithFormat(QStringLiteral("%@ is set to %@.%@ Disable this debug setting using: %@"), name, value,
                                                     pad(name), howToUndo(name, false));
            else
                QKLog::logAlways(true).logWithFormat(QStringLiteral("%@ is set to %@."), name, value);
        }
        logLine(kSeparator);
    }
}

void QKLogInfo::standardStartupLog()
{
    if (!QKLog::aTraceDefaultValueHasBeenActivated())
        return;
    t_inReport = true;
    // An earlier report on this thread leaves the flag set; without this reset the new report
    // would not name the gaps at all.
    t_appInformationReported = false;
    // Ends the report on every way out, an exception included. If t_inReport stayed set, later
    // calls of getAppInformation() on this thread would be silent about what is lacking.
    struct EndOfReport {
        ~EndOfReport() { t_inReport = false; }
    } endOfReport;
    logLine(kSeparator);
    logAppAndSystemInformation();
    logLine(kSeparator);
    logTracelogAndFeatureRelatedUserDefaults();
}
