/*
 * Checks how settings from a file are merged into the user's settings, first for whole
 * dictionaries and then for arrays of connection descriptions. Most inputs are merged twice, once
 * with override, where the file wins, and once without, where it fills gaps. Ordinary keys follow
 * rules based on the kinds of the two values. The ConnectionDescription key at the top level is
 * merged connection by connection instead, by the rules the array tests check directly. Malformed
 * descriptions give an empty optional there, and in the dictionary merge they leave the user's
 * array as it was.
 */
#include "connections/configuration_merge.h"

#include "captured_stderr.h"

#include <gtest/gtest.h>

namespace {

using velmor::Array;
using velmor::Dictionary;
using velmor::Value;
using velmorAdditions::arrayByMergingConnectionDataFrom;
using velmorAdditions::dictionaryByMergingDataFrom;

// Builds an entry with just the two keys that a merged entry keeps. The test of dropped keys
// writes its entry out by hand because it needs a third.
Value description(const char* plugin, Dictionary configuration)
{
    return Dictionary{{"pluginIdentifier", plugin}, {"configuration", configuration}};
}

// Streamed after a failing expectation so that the message shows the merged value.
std::string text(const Value& value)
{
    return value.description().toStdString();
}

TEST(DictionaryMerge, OneSettingUnderOverrideAndFill)
{
    struct Case {
        const char* what;
        Value base;     // the user's value; null: the user lacks the key
        Value other;    // the file's value
        Value overrode; // the result with override (the fixed file)
        Value filled;   // the result without (the modifiable file)
    };
    const Array userArray{1, 2};
    const Array fileArray{3};
    // With override a scalar gives way to a value of another kind, but an array gives way only to
    // an array, and a dictionary is not replaced by an array. Without override an existing value
    // stays, except that dictionaries still gain missing keys. In the last case "deep" has x and y
    // from the user, y and z from the file: x stays, z is added, and y is "file" with override and
    // "user" without.
    const Case cases[] = {
        {"scalar the user lacks", Value(), "file", "file", "file"},
        {"scalar the user has", "user", "file", "file", "user"},
        {"number replaced by a string", 5, "file", "file", 5},
        {"scalar replaced by an array", "user", fileArray, fileArray, "user"},
        {"scalar replaced by a dictionary", "user", Dictionary{{"k", 1}}, Dictionary{{"k", 1}}, "user"},
        {"array replaced whole by an array", userArray, fileArray, fileArray, userArray},
        {"array against a string", userArray, "file", userArray, userArray},
        {"array against a dictionary", userArray, Dictionary{{"k", 1}}, userArray, userArray},
        {"dictionary against an array", Dictionary{{"k", 1}}, fileArray, Dictionary{{"k", 1}}, Dictionary{{"k", 1}}},
        {"dictionaries merge at every depth", Dictionary{{"a", "user"}, {"deep", Dictionary{{"x", "user"}, {"y", "user"}}}},
         Dictionary{{"b", "file"}, {"deep", Dictionary{{"y", "file"}, {"z", "file"}}}},
         Dictionary{{"a", "user"}, {"b", "file"}, {"deep", Dictionary{{"x", "user"}, {"y", "file"}, {"z", "file"}}}},
         Dictionary{{"a", "user"}, {"b", "file"}, {"deep", Dictionary{{"x", "user"}, {"y", "user"}, {"z", "file"}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dictionary base{{"untouched", "stays"}};
        // A null base means that the key is left out, not that it is stored with a null value.
        if (!c.base.isNull())
            base.insert("key", c.base);
        const Dictionary other{{"key", c.other}};
        const Dictionary overridden = dictionaryByMergingDataFrom(base, other, true, true);
        const Dictionary filled = dictionaryByMergingDataFrom(base, other, false, true);
        EXPECT_EQ(overridden.value("key"), c.overrode) << text(overridden.value("key"));
        EXPECT_EQ(filled.value("key"), c.filled) << text(filled.value("key"));
        EXPECT_EQ(overridden.value("untouched"), Value("stays"));
        // The result has two entries either way: "untouched" plus a "key" that was either there
        // already or has been added.
        EXPECT_EQ(overridden.size(), base.contains("key") ? base.size() : base.size() + 1);
    }
}

TEST(DictionaryMerge, ConnectionDescriptionMergesPerConnectionOnlyAtTheTop)
{
    // The two entries share name and plug-in but have different further settings, so a merge per
    // connection keeps server and adds port, while replacing the array would lose server.
    const Array user{description("org.example.pbx", {{"name", "Office"}, {"server", "user.example"}})};
    const Array file{description("org.example.pbx", {{"name", "Office"}, {"port", 7001}})};
    const Value merged = description("org.example.pbx", {{"name", "Office"}, {"server", "user.example"}, {"port", 7001}});

    // The last argument says whether this is the top level of the settings, and it alone separates
    // this call from the nested one below.
    const Dictionary top = dictionaryByMergingDataFrom({{"ConnectionDescription", user}}, {{"ConnectionDescription", file}}, true, true);
    EXPECT_EQ(top.value("ConnectionDescription"), Value(Array{merged}));

    // Below the top level it is an array like any other.
    const Dictionary nested =
        dictionaryByMergingDataFrom({{"ConnectionDescription", user}}, {{"ConnectionDescription", file}}, true, false);
    EXPECT_EQ(nested.value("ConnectionDescription"), Value(file));

    // A malformed file entry leaves the user's connections as they are; other keys still merge.
    const Array broken{Dictionary{{"pluginIdentifier", "org.example.pbx"}, {"configuration", Dictionary{{"server", "x"}}}}};
    velmor::test::CapturedStderr log;
    const Dictionary kept = dictionaryByMergingDataFrom({{"ConnectionDescription", user}, {"A", "user"}},
                                                        {{"ConnectionDescription", broken}, {"A", "file"}}, true, true);
    // The call overrides, and key "A" does take the file's value, so the user's array survives
    // because of the malformed entry.
    EXPECT_EQ(kept.value("ConnectionDescription"), Value(user));
    EXPECT_EQ(kept.value("A"), Value("file"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("The connection descriptions are not merged"))) << log.text().toStdString();
}

TEST(ConnectionArrayMerge, PerNameAndPlugin)
{
    const Array user{
        description("org.example.pbx", {{"name", "Office"}, {"server", "user.example"}, {"username", "me"}}),
        description("org.example.sip", {{"name", "Desk"}, {"server", "desk.example"}}),
    };
    struct Case {
        const char* what;
        Array file;
        Array overridden; // with the fixed file
        Array filled;     // with the modifiable file
    };
    // With override the server comes from the file, username stays because the file lacks it, and
    // port is added.
    const Value officeMergedFixed =
        description("org.example.pbx", {{"name", "Office"}, {"server", "fixed.example"}, {"username", "me"}, {"port", 7001}});
    // Without override the user's server stays, and port is still added because the user has none.
    const Value officeMergedFilled =
        description("org.example.pbx", {{"name", "Office"}, {"server", "user.example"}, {"username", "me"}, {"port", 7001}});
    const Value deskOtherPlugin = description("org.example.cti", {{"name", "Desk"}, {"server", "cti.example"}});
    const Value newLine = description("org.example.sip", {{"name", "Lab"}});
    // Entries are matched by name, and then the plug-in decides. With the same plug-in the
    // configurations merge in place; with another, override replaces the whole entry at its
    // position and filling leaves it alone. A name the user lacks is appended in both modes.
    const Case cases[] = {
        {"same name and plug-in: configurations merge",
         {description("org.example.pbx", {{"name", "Office"}, {"server", "fixed.example"}, {"port", 7001}})},
         {officeMergedFixed, user.at(1)},
         {officeMergedFilled, user.at(1)}},
        {"same name, other plug-in: replaced only by the fixed file", {deskOtherPlugin}, {user.at(0), deskOtherPlugin}, user},
        {"a new name is appended", {newLine}, {user.at(0), user.at(1), newLine}, {user.at(0), user.at(1), newLine}},
        {"names are case-sensitive",
         {description("org.example.pbx", {{"name", "office"}})},
         {user.at(0), user.at(1), description("org.example.pbx", {{"name", "office"}})},
         {user.at(0), user.at(1), description("org.example.pbx", {{"name", "office"}})}},
        {"nothing to merge", {}, user, user},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto overridden = arrayByMergingConnectionDataFrom(user, c.file, true);
        const auto filled = arrayByMergingConnectionDataFrom(user, c.file, false);
        // Both results are optionals and are dereferenced below, so an empty one has to end the
        // test here.
        ASSERT_TRUE(overridden && filled);
        EXPECT_EQ(Value(*overridden), Value(c.overridden)) << text(Value(*overridden));
        EXPECT_EQ(Value(*filled), Value(c.filled)) << text(Value(*filled));
    }
}

TEST(ConnectionArrayMerge, MergedEntriesKeepOnlyConfigurationAndPlugin)
{
    // "comment" belongs to the user and the merge does not override, yet it is lost: a merged
    // entry is put together anew from plug-in and configuration.
    const Array user{
        Dictionary{{"pluginIdentifier", "org.example.pbx"}, {"configuration", Dictionary{{"name", "Office"}}}, {"comment", "dropped"}}};
    const Array file{description("org.example.pbx", {{"name", "Office"}, {"port", 1}})};
    const auto merged = arrayByMergingConnectionDataFrom(user, file, false);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->at(0), description("org.example.pbx", {{"name", "Office"}, {"port", 1}}));
}

TEST(ConnectionArrayMerge, TwoFileEntriesOfOneNameActOnTheSamePosition)
{
    const Array user{description("org.example.pbx", {{"name", "Office"}, {"a", "user"}})};
    // The second entry is merged into the result of the first and not appended. "b" goes from
    // "first" to "second", "c" is added, and the user's "a" lasts through both steps.
    const Array file{description("org.example.pbx", {{"name", "Office"}, {"b", "first"}}),
                     description("org.example.pbx", {{"name", "Office"}, {"b", "second"}, {"c", "second"}})};
    const auto merged = arrayByMergingConnectionDataFrom(user, file, true);
    ASSERT_TRUE(merged);
    EXPECT_EQ(Value(*merged),
              Value(Array{description("org.example.pbx", {{"name", "Office"}, {"a", "user"}, {"b", "second"}, {"c", "second"}})}));
}

TEST(ConnectionArrayMerge, MalformedEntriesGiveNoResult)
{
    const Array good{description("org.example.pbx", {{"name", "Office"}})};
    // Each entry breaks one requirement: being a dictionary, a plug-in given as text, a
    // configuration that is a dictionary, and a name in it that is text.
    const std::pair<const char*, Value> malformed[] = {
        {"not a dictionary", "Office"},
        {"no plug-in", Dictionary{{"configuration", Dictionary{{"name", "Office"}}}}},
        {"plug-in not a text", Dictionary{{"pluginIdentifier", 7}, {"configuration", Dictionary{{"name", "Office"}}}}},
        {"configuration not a dictionary", Dictionary{{"pluginIdentifier", "p"}, {"configuration", "x"}}},
        {"no name", description("p", {{"server", "x"}})},
        {"name not a text", description("p", {{"name", 1}})},
    };
    for (const auto& [what, entry] : malformed) {
        SCOPED_TRACE(what);
        // One malformed entry voids the whole result, whether it is on the file's side or the
        // user's. Callers must therefore test the optional before using it.
        EXPECT_FALSE(arrayByMergingConnectionDataFrom(good, Array{entry}, true));
        EXPECT_FALSE(arrayByMergingConnectionDataFrom(Array{entry}, good, true));
        EXPECT_FALSE(arrayByMergingConnectionDataFrom(Array{entry}, Array{}, true)); // the base is checked too
    }
}

} // namespace
