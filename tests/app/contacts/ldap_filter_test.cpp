/*
 * Checks the text of LDAP search filters built from typed words or phone numbers, and the lookup
 * of a search variant by name. Filters are compared as whole strings, so blanks and parentheses
 * count as much as the terms. A phone number takes two steps: ldapPhoneNumberFilterValue turns
 * number and variant into a value with stars and escapes, and ldapPhoneNumberFilter puts that
 * value behind each attribute.
 */
#include "contacts/ldap_filter.h"

#include <gtest/gtest.h>

namespace {

using Version = LDAPPhoneNumberSearchVersion;

QStringList list(const char* blankSeparated)
{
    // split keeps empty parts, so two blanks in a row in a table row would add an empty word to
    // the list.
    return QString::fromUtf8(blankSeparated).split(u' ');
}

} // namespace

TEST(LDAPFilter, TypedWordsGiveTheDocumentedFilters)
{
    // Attributes are joined with | inside each word and words with & outside, so "Mei Sales" over
    // "cn o" also finds an entry with Mei in cn and Sales in o.
    const struct {
        const char* words; // separated by blanks
        const char* attributes;
        const char* filter;
    } cases[] = {
        {"Mei", "cn", "(cn=*Mei*)"},
        {"Mei Sales", "cn", "(& (cn=*Mei*) (cn=*Sales*))"},
        {"Mei", "cn o", "(| (cn=*Mei*) (o=*Mei*))"},
        {"Mei Sales", "cn o", "(& (| (cn=*Mei*) (o=*Mei*)) (| (cn=*Sales*) (o=*Sales*)))"},
        {"a*b", "cn", "(cn=*a\\2ab*)"},
        {"x\\y", "cn", "(cn=*x\\5cy*)"},
        {"Jürgen", "cn", "(cn=*Jürgen*)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ldapSubstringFilter(list(c.words), list(c.attributes)), QString::fromUtf8(c.filter)) << c.words;
    // This case stands outside the table because a const char* would end at the NUL character.
    EXPECT_EQ(ldapSubstringFilter({QString(QChar(0)) + u'z'}, list("cn")), QStringLiteral("(cn=*\\00z*)"));
}

TEST(LDAPFilter, NumbersGiveTheDocumentedFiltersForEachVariant)
{
    // Stars let stored separators match: *3*0*1*2*3*4567 finds "30 123-4567" but not "30 123 45
    // 67", because the last four digits must stand together.
    const struct {
        const char* number;
        Version version;
        const char* attributes;
        const char* filter;
    } cases[] = {
        {"301234567", Version::Suffix, "telephoneNumber", "(telephoneNumber=*301234567)"},
        {"301234567", Version::Wildcards, "telephoneNumber", "(telephoneNumber=*3*0*1*2*3*4*5*6*7)"},
        {"301234567", Version::WildcardsMinusThree, "telephoneNumber", "(telephoneNumber=*3*0*1*2*3*4567)"},
        {"301234567", Version::WildcardsMinusThree, "homePhone mobile", "(| (homePhone=*3*0*1*2*3*4567) (mobile=*3*0*1*2*3*4567))"},
        // Four characters or fewer: no star for the last-four variant.
        {"4567", Version::WildcardsMinusThree, "mobile", "(mobile=*4567)"},
        {"4567", Version::Suffix, "mobile", "(mobile=*4567)"},
        {"7", Version::Wildcards, "mobile", "(mobile=*7)"},
        // An escape sequence is never split by a star.
        {"1*2", Version::Wildcards, "mobile", "(mobile=*1*\\2a*2)"},
    };
    for (const auto& c : cases) {
        // The value is already escaped here, and its stars must reach the filter as they are;
        // escaping it again would turn each star into \2a.
        const QString value = ldapPhoneNumberFilterValue(QString::fromUtf8(c.number), c.version);
        EXPECT_EQ(ldapPhoneNumberFilter(value, list(c.attributes)), QString::fromUtf8(c.filter)) << c.number;
    }
}

TEST(LDAPFilter, OperatorsAreRemovedFromTypedText)
{
    EXPECT_EQ(ldapRemovedFilterOperators(QStringLiteral("(Sales)")), QStringLiteral("Sales"));
    EXPECT_EQ(ldapRemovedFilterOperators(QStringLiteral("AT&T")), QStringLiteral("ATT"));
    // The star and the backslash stay, as ldapSubstringFilter can escape them.
    EXPECT_EQ(ldapRemovedFilterOperators(QStringLiteral("a|b*c\\")), QStringLiteral("ab*c\\"));
}

TEST(LDAPFilter, VariantNamesMatchInAnyLetterCase)
{
    EXPECT_EQ(ldapPhoneNumberSearchVersionNamed(std::nullopt), Version::Suffix);
    EXPECT_EQ(ldapPhoneNumberSearchVersionNamed(QStringLiteral("wildcards")), Version::Wildcards);
    EXPECT_EQ(ldapPhoneNumberSearchVersionNamed(QStringLiteral("WILDCARDSMINUSTHREE")), Version::WildcardsMinusThree);
    EXPECT_EQ(ldapPhoneNumberSearchVersionNamed(QStringLiteral("suffix")), Version::Suffix);
    EXPECT_EQ(ldapPhoneNumberSearchVersionNamed(QStringLiteral("Prefix")), std::nullopt);
    // A null QString counts as a given but unknown name, while std::nullopt above means no name
    // and selects Suffix.
    EXPECT_EQ(ldapPhoneNumberSearchVersionNamed(QString()), std::nullopt);
}
