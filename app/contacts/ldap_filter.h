#pragma once

// The LDAP filters of the directory source: typed words and a caller's number written as
// search filters. Pure text functions, usable from any thread.

#include <QString>
#include <QStringList>

#include <optional>

// How a caller's number is matched against the directory's numbers.
enum class LDAPPhoneNumberSearchVersion {
    Suffix,              // the stored number ends with the caller's
    Wildcards,           // any characters may stand between two of the caller's
    WildcardsMinusThree, // as Wildcards, but the last four characters stand together
};

// The variant a setting names, in any letter case; absent counts as Suffix; an unknown
// name has none.
std::optional<LDAPPhoneNumberSearchVersion> ldapPhoneNumberSearchVersionNamed(const std::optional<QString>& name);

// The text without "(", ")", "|" and "&": a caller's number without the brackets and
// separators of its written form.
QString ldapRemovedFilterOperators(const QString& text);

// The text as a filter assertion value: "*", "(", ")", "\" and NUL as a backslash and two
// lower-case hexadecimal digits; everything else, other letters included, as it is.
QString ldapEscapedFilterValue(const QString& text);

// Every word in one of the attributes: "(a=*w*)", "(& (a=*w1*) (a=*w2*))",
// "(| (a=*w*) (b=*w*))", "(& (| (a=*w1*) (b=*w1*)) (| ...))". The words are escaped
// here; both lists must be non-empty.
QString ldapSubstringFilter(const QStringList& words, const QStringList& attributes);

// The assertion value that finds `number` by `version`, escaped, without the leading star.
QString ldapPhoneNumberFilterValue(const QString& number, LDAPPhoneNumberSearchVersion version);

// A value ending in `value` in one of the attributes: "(a=*v)" or "(| (a=*v) (b=*v))".
// `value` is written as it is (see ldapPhoneNumberFilterValue); the list must be non-empty.
QString ldapPhoneNumberFilter(const QString& value, const QStringList& attributes);
