#include "contacts/LDAPFilter.h"

#include <gtest/gtest.h>

namespace {

using Version = LDAPPhoneNumberSearchVersion;

} // namespace

TEST(LDAPFilter, TypedWordsGiveTheDocumentedFilters)
{
    const struct {
        QStringList words;
        QStringList attributes;
        const char* filter;
    } cases[] = {
        {{"Mei"}, {"cn"}, "(cn=*Mei*)"},
        {{"Mei", "Sales"}, {"cn"}, "(& (cn=*Mei*) (cn=*Sales*))"},
        {{"Mei"}, {"cn", "o"}, "(| (cn=*Mei*) (o=*Mei*))"},
        {{"Mei", "Sales"}, {"cn", "o"}, "(& (| (cn=*Mei*) (o=*Mei*)) (| (cn=*Sales*) (o=*Sales*)))"},
        {{"a*b"}, {"cn"}, "(cn=*a\\2ab*)"},
        {{"x\\y"}, {"cn"}, "(cn=*x\\5cy*)"},
        {{QString(QChar(0)) + "z"}, {"cn"}, "(cn=*\\00z*)"},
        {{"Jürgen"}, {"cn"}, "(cn=*Jürgen*)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ldapSubstringFilter(c.words, c.attributes), QString::fromUtf8(c.filter)) << c.words.join(u'+').toStdString();
}

TEST(LDAPFilter, NumbersGiveTheDocumentedFiltersForEachVariant)
{
    const struct {
        const char* number;
        Version version;
        QStringList attributes;
        const char* filter;
    } cases[] = {
        {"301234567", Version::Suffix, {"telephoneNumber"}, "(telephoneNumber=*301234567)"},
        {"301234567", Version::Wildcards, {"telephoneNumber"}, "(telephoneNumber=*3*0*1*2*3*4*5*6*7)"},
        {"301234567", Version::WildcardsMinusThree, {"telephoneNumber"}, "(telephoneNumber=*3*0*1*2*3*4567)"},
        {"301234567", Version::WildcardsMinusThree, {"homePhone", "mobile"}, "(| (homePhone=*3*0*1*2*3*4567) (mobile=*3*0*1*2*3*4567))"},
        // Four characters or fewer: no star for the last-four variant.
        {"4567", Version::WildcardsMinusThree, {"mobile"}, "(mobile=*4567)"},
        {"4567", Version::Suffix, {"mobile"}, "(mobile=*4567)"},
        {"7", Version::Wildcards, {"mobile"}, "(mobile=*7)"},
        // An escape sequence is never split by a star.
        {"1*2", Version::Wildcards, {"mobile"}, "(mobile=*1*\\2a*2)"},
    };
    for (const auto& c : cases) {
        const QString value = ldapPhoneNumberFilterValue(QString::fromUtf8(c.number), c.version);
        EXPECT_EQ(ldapPhoneNumberFilter(value, c.attributes), QString::fromUtf8(c.filter)) << c.number;
    }
}

TEST(LDAPFilter, OperatorsAreRemovedFromTypedText)
{
    EXPECT_EQ(ldapRemovedFilterOperators(QStringLiteral("(Sales)")), QStringLiteral("Sales"));
    EXPECT_EQ(ldapRemovedFilterOperators(QStringLiteral("AT&T")), QStringLiteral("ATT"));
    EXPECT_EQ(ldapRemovedFilterOperators(QStringLiteral("a|b*c\\")), QStringLiteral("ab*c\\"));
}

TEST(LDAPFilter, VariantNamesMatchInAnyLetterCase)
{
    EXPECT_EQ(ldapPhoneNumberSearchVersionNamed(std::nullopt), Version::Suffix);
    EXPECT_EQ(ldapPhoneNumberSearchVersionNamed(QStringLiteral("wildcards")), Version::Wildcards);
    EXPECT_EQ(ldapPhoneNumberSearchVersionNamed(QStringLiteral("WILDCARDSMINUSTHREE")), Version::WildcardsMinusThree);
    EXPECT_EQ(ldapPhoneNumberSearchVersionNamed(QStringLiteral("suffix")), Version::Suffix);
    EXPECT_EQ(ldapPhoneNumberSearchVersionNamed(QStringLiteral("Prefix")), std::nullopt);
    EXPECT_EQ(ldapPhoneNumberSearchVersionNamed(QString()), std::nullopt);
}
