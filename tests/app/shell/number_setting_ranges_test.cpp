// Every setting that its readers read as a number, by the key declarations of every layer:
// each is range-checked before a reader sees it, or its reader is known to bound it.

#include "QKTelephony/QKTelephonySettingsKeys.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "callwindows/settings_keys.h"
#include "callwindows/trace_keys.h"
#include "connections/number_settings.h"
#include "connections/settings_keys.h"
#include "connections/trace_keys.h"
#include "contacts/contact_settings_keys.h"
#include "contacts/trace_keys.h"
#include "dialwindow/settings_keys.h"
#include "dialwindow/trace_keys.h"
#include "localusers/settings_keys.h"
#include "localusers/trace_keys.h"
#include "preferences/settings_keys.h"
#include "preferences/trace_keys.h"
#include "shell/settings_key_tables.h"
#include "shell/settings_keys.h"
#include "shell/trace_keys.h"
#include "update/settings_keys.h"
#include "update/trace_keys.h"

#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <span>

using namespace velmor::settings;
using namespace velmor::trace;

namespace velmor::test {
namespace {

// The settings and trace tables of every layer.
const std::span<const KeyDeclaration> kTables[] = {
    QKTelephonySettingsKeys, QKTelephonyTraceKeys,   contactsSettingsKeys,    contactsTraceKeys,       connectionsSettingsKeys,
    connectionsTraceKeys,    dialWindowSettingsKeys, dialWindowTraceKeys,     callWindowsSettingsKeys, callWindowsTraceKeys,
    localUsersSettingsKeys,  localUsersTraceKeys,    preferencesSettingsKeys, preferencesTraceKeys,    updateSettingsKeys,
    updateTraceKeys,         shellSettingsKeys,      shellTraceKeys,
};

// Number settings without a range, each with the reason its reader needs none.
const QMap<QString, const char*> kBoundedByTheirReaders{
    {QStringLiteral("LogFilesMaxCountToKeep"), "below 1 counts as 5; more keeps more files"},
    {QStringLiteral("BonjourNumberOfStarts"), "written by the program; read clamped at 0 and only counted on"},
    {QStringLiteral("LDAPMinimumSearchStringLength"), "below 1 counts as 2"},
    {QStringLiteral("LDAPSearchTimeoutDuration"), "outside 1 to 86399 the built-in timeout applies"},
    {QStringLiteral("LDAPProtocolVersion"), "taken as 2 or 3 whatever it holds"},
    {QStringLiteral("LDAPStringEncoding"), "an encoding that is not available falls back to UTF-8"},
    {QStringLiteral("DebugURISchemeHandlers"), "a bit mask; bits beyond the three rows mean nothing"},
    {QStringLiteral("TraceNumberConversion"), "a level of detail compared with 1"},
};

// Decides which declarations the test covers. Keys of another type are left out, even if a reader
// could turn their value into a number.
bool isNumber(KeyType type)
{
    return type == KeyType::Integer || type == KeyType::Real;
}

// Collects the keys that have a range and the keys declared as numbers, then compares them in both
// directions. The checks are EXPECTs, so one run reports each key that is out of step. A new
// number setting fails here until it gets either a range or an entry in kBoundedByTheirReaders
// with its reason.
TEST(NumberSettingRanges, EveryNumberSettingIsRangeCheckedOrBoundedByItsReader)
{
    QSet<QString> ranged;
    handKeyTablesToSettingsStore();
    for (const NumberSettingRange& range : numberSettingRanges()) {
        // Has to come before the insertion, since a set silently drops a second entry for the same
        // key.
        EXPECT_FALSE(ranged.contains(range.key)) << range.key.toStdString() << " has two ranges";
        ranged.insert(range.key);
        // Equal bounds are accepted; they allow a single value.
        EXPECT_LE(range.minimum, range.maximum) << range.key.toStdString();
    }
    // A set, so a key declared in several tables is checked once. Trace tables count as well,
    // because a trace key can hold a number: TraceNumberConversion is one.
    QSet<QString> numbers;
    for (const std::span<const KeyDeclaration> table : kTables)
        for (const KeyDeclaration& key : table)
            if (isNumber(key.type))
                numbers.insert(key.name);

    for (const QString& key : numbers) {
        const bool exempt = kBoundedByTheirReaders.contains(key);
        // Two booleans that differ mean exactly one of the two holds. LDAPProtocolVersion is
        // exempt (true), so it must have no range (false). Both true is a range beside an
        // exemption, both false a setting nobody bounds, and the message picks its wording by
        // exempt.
        EXPECT_NE(ranged.contains(key), exempt)
            << key.toStdString() << (exempt ? " has a range and an exemption" : " has no range and no exemption");
    }
    // Neither list names what is not a number setting (a misspelt or retyped key).
    for (const QString& key : ranged)
        EXPECT_TRUE(numbers.contains(key)) << key.toStdString() << " is not declared as a number";
    // A key retyped to text drops out of numbers, so the loop over numbers no longer meets it. Its
    // leftover exemption is only noticed by going through the list itself.
    for (auto it = kBoundedByTheirReaders.cbegin(); it != kBoundedByTheirReaders.cend(); ++it)
        EXPECT_TRUE(numbers.contains(it.key())) << it.key().toStdString() << " is not declared as a number";
}

} // namespace
} // namespace velmor::test
