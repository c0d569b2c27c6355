// Secrets kept out of logged dictionaries.

#include "foundation/secret_masking.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace velmor;
using namespace Qt::StringLiterals;

namespace {

TEST(SecretMasking, KeysThatHoldASecretWord)
{
    const std::pair<const char*, bool> keys[] = {
        {"password", true},  {"LDAPPassword", true}, {"clientSecret", true}, {"authToken", true},
        {"TOKEN", true},     {"passwd", false},      {"server", false},      {"", false}};
    for (const auto& [key, secret] : keys)
        EXPECT_EQ(QKFoundation::isSecretKey(QString::fromUtf8(key)), secret) << key;
}

TEST(SecretMasking, MasksSecretEntriesAtAnyDepthWhateverTheirType)
{
    const Dictionary configuration{
        {u"name"_s, u"Office"_s},
        {u"password"_s, u"s3cret"_s},
        {u"apiToken"_s, 4711},
        {u"emptySecret"_s, Value()},
        {u"servers"_s, Array{Dictionary{{u"host"_s, u"a"_s}, {u"userPassword"_s, u"x"_s}}}},
    };
    const Dictionary masked = QKFoundation::maskSecrets(configuration);
    EXPECT_EQ(masked.value(u"name"_s), Value(u"Office"_s));
    EXPECT_EQ(masked.value(u"password"_s), Value(u"********"_s));
    EXPECT_EQ(masked.value(u"apiToken"_s), Value(u"********"_s));
    EXPECT_TRUE(masked.value(u"emptySecret"_s).isNull());
    EXPECT_EQ(masked.value(u"servers"_s).at(0).value(u"host"_s), Value(u"a"_s));
    EXPECT_EQ(masked.value(u"servers"_s).at(0).value(u"userPassword"_s), Value(u"********"_s));

    const QString logged = QKFoundation::maskedDescription(configuration);
    EXPECT_FALSE(logged.contains(u"s3cret"_s)) << logged.toStdString();
    EXPECT_FALSE(logged.contains(u"4711"_s)) << logged.toStdString();
    EXPECT_TRUE(logged.contains(u"Office"_s)) << logged.toStdString();
}

} // namespace
