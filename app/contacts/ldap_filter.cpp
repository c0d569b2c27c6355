/*
 * Builds LDAP search filters as text, in prefix form with "&" for all and "|" for any. Typed words
 * go to ldapSubstringFilter, which escapes them itself. A caller's number takes two steps:
 * ldapPhoneNumberFilterValue escapes it and sets the stars of the chosen variant, then
 * ldapPhoneNumberFilter puts that value into a term for each attribute. The second step must not
 * escape again, or the stars would become literal characters.
 */
#include "contacts/ldap_filter.h"

namespace {

// The word must be escaped already, as its own stars would otherwise act as wildcards; the
// attribute name is written unchanged. "cn" and "smith" give "(cn=*smith*)".
QString substringTerm(const QString& attribute, const QString& escapedWord)
{
    return u'(' + attribute + QStringLiteral("=*") + escapedWord + QStringLiteral("*)");
}

// "(|" plus " term" for each attribute plus ")", or the lone term for one attribute.
QString anyAttribute(const QStringList& attributes, const QString& escapedWord)
{
    if (attributes.size() == 1)
        return substringTerm(attributes.first(), escapedWord);
    QString filter = QStringLiteral("(|");
    for (const QString& attribute : attributes)
        filter += u' ' + substringTerm(attribute, escapedWord);
    return filter + u')';
}

} // namespace

std::optional<LDAPPhoneNumberSearchVersion> ldapPhoneNumberSearchVersionNamed(const std::optional<QString>& name)
{
    // An absent name and an unknown one differ: the first gives Suffix, the second nullopt, so the
    // caller can tell a misspelt setting from one that is not set.
    if (!name)
        return LDAPPhoneNumberSearchVersion::Suffix;
    if (name->compare(u"Wildcards", Qt::CaseInsensitive) == 0)
        return LDAPPhoneNumberSearchVersion::Wildcards;
    if (name->compare(u"WildcardsMinusThree", Qt::CaseInsensitive) == 0)
        return LDAPPhoneNumberSearchVersion::WildcardsMinusThree;
    if (name->compare(u"Suffix", Qt::CaseInsensitive) == 0)
        return LDAPPhoneNumberSearchVersion::Suffix;
    return std::nullopt;
}

QString ldapRemovedFilterOperators(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // Only these four characters go; spaces, dashes and "+" stay. "(030) 12" becomes "030 12".
        if (c != u'(' && c != u')' && c != u'|' && c != u'&')
            result += c;
    }
    return result;
}

QString ldapEscapedFilterValue(const QString& text)
{
    QString result;
    result.reserve(text.size());
    // One pass over the input, so the backslashes that are added are not escaped in turn: "a*b"
    // becomes "a\2ab".
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'*': result += QStringLiteral("\\2a"); break;
        case u'(': result += QStringLiteral("\\28"); break;
        case u')': result += QStringLiteral("\\29"); break;
        case u'\\': result += QStringLiteral("\\5c"); break;
        case 0: result += QStringLiteral("\\00"); break;
        default: result += c;
        }
    }
    return result;
}

QString ldapSubstringFilter(const QStringList& words, const QStringList& attributes)
{
    // A single word needs no "(&": its term or its "(|" group is already a whole filter.
    if (words.size() == 1)
        return anyAttribute(attributes, ldapEscapedFilterValue(words.first()));
    QString filter = QStringLiteral("(&");
    for (const QString& word : words)
        filter += u' ' + anyAttribute(attributes, ldapEscapedFilterValue(word));
    return filter + u')';
}

QString ldapPhoneNumberFilterValue(const QString& number, LDAPPhoneNumberSearchVersion version)
{
    // Character by character, so that an escape sequence is never split by a star.
    const qsizetype count = number.size();
    QString value;
    for (qsizetype i = 0; i < count; ++i) {
        value += ldapEscapedFilterValue(QString(number.at(i)));
        // Characters still to come after this one. With WildcardsMinusThree a star follows only
        // while at least four remain, so "0301234" becomes "0*3*0*1234"; Wildcards turns "123"
        // into "1*2*3", and Suffix sets no star.
        const qsizetype after = count - i - 1;
        const bool star = (version == LDAPPhoneNumberSearchVersion::Wildcards && after > 0) ||
                          (version == LDAPPhoneNumberSearchVersion::WildcardsMinusThree && after >= 4);
        if (star)
            value += u'*';
    }
    return value;
}

QString ldapPhoneNumberFilter(const QString& value, const QStringList& attributes)
{
    // No star after the value, so the stored number must end with it. An empty value would leave
    // "(a=*)", which in LDAP asks only that the attribute is present.
    const auto term = [&value](const QString& attribute) -> QString { return u'(' + attribute + QStringLiteral("=*") + value + u')'; };
    if (attributes.size() == 1)
        return term(attributes.first());
    QString filter = QStringLiteral("(|");
    for (const QString& attribute : attributes)
        filter += u' ' + term(attribute);
    return filter + u')';
}
