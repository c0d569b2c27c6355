/*
 * Checks that values under secret-looking keys are replaced by a fixed mask in a copy of a nested
 * structure, while other values and the original stay as they were. The first test covers the
 * choice of keys, the second the walk through dictionaries and arrays.
 */
#include "foundation/secret_masking.h"

#include <gtest/gtest.h>

namespace {

using velmor::Array;
using velmor::Dictionary;
using velmor::Value;

TEST(SecretMasking, SecretKeys)
{
    // Case is ignored and the word may stand anywhere in the key, as in "LDAPPassword" or
    // "tokenLifetime". An abbreviation such as "passwd" does not match.
    const std::pair<const char*, bool> cases[] = {
        {"password", true},      {"Password", true}, {"LDAPPassword", true}, {"clientSecret", true}, {"SECRET", true}, {"authToken", true},
        {"tokenLifetime", true}, {"passwd", false},  {"name", false},        {"server", false},      {"", false},
    };
    for (const auto& [key, secret] : cases)
        EXPECT_EQ(QKFoundation::isSecretKey(QString::fromUtf8(key)), secret) << key;
}

TEST(SecretMasking, MasksSecretValuesAtEveryDepthAndNothingElse)
{
    // The secrets here are a text, a number and an array, since the mask must replace a value of
    // any type.
    const Dictionary configuration{
        {"name", "Office"},
        {"password", "hunter2"},
        {"apiToken", 12345},
        {"nested", Dictionary{{"clientSecret", Array{"a", "b"}}, {"port", 5060}}},
    };
    // The configuration sits in a dictionary inside an array, so masking has to descend through
    // both kinds of container to reach it.
    const Dictionary preferences{
        {"ConnectionDescription", Array{Dictionary{{"pluginIdentifier", "org.example.pbx"}, {"configuration", configuration}}}},
        {"LDAPServer", "ldap.example.org"},
        {"LDAPPassword", ""},
        {"unsetPassword", Value()},
    };
    const Value masked = QKFoundation::maskedSecrets(Value(preferences));

    const Value maskedConfiguration = masked.value("ConnectionDescription").at(0).value("configuration");
    EXPECT_EQ(maskedConfiguration.value("name"), Value("Office"));
    EXPECT_EQ(maskedConfiguration.value("password"), Value("********"));
    EXPECT_EQ(maskedConfiguration.value("apiToken"), Value("********"));
    // The array is replaced as a whole by one mask, so not even its element count shows.
    EXPECT_EQ(maskedConfiguration.value("nested").value("clientSecret"), Value("********"));
    EXPECT_EQ(maskedConfiguration.value("nested").value("port"), Value(5060));
    EXPECT_EQ(masked.value("ConnectionDescription").at(0).value("pluginIdentifier"), Value("org.example.pbx"));
    EXPECT_EQ(masked.value("LDAPServer"), Value("ldap.example.org"));
    EXPECT_EQ(masked.value("LDAPPassword"), Value("********")); // even an empty one: its length is not shown
    // Null stays null, which keeps an unset secret distinguishable from one that is set.
    EXPECT_TRUE(masked.value("unsetPassword").isNull());
    // Searches the whole printed structure, which also catches a secret left somewhere the checks
    // above do not look.
    EXPECT_FALSE(masked.description().contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(masked.description().contains(QStringLiteral("12345")));

    // The original is untouched.
    EXPECT_EQ(preferences.value("ConnectionDescription").at(0).value("configuration").value("password"), Value("hunter2"));
}

} // namespace
