/*
 * Names the user defaults of the contacts as constants and declares the same names in one table,
 * where each gets a value type or an integer range, a built-in value or the mark for none, and a
 * description. The constants are the table's first column, so a key's text is spelled once and the
 * code that reads a setting can share it with its declaration. Constants and rows stand in the
 * same order, one row for each constant, and a new key needs both. Nothing here reads, converts or
 * checks a stored value.
 */
#pragma once

// The user defaults that the contacts read; the layers above read the directory settings
// too (the settings store keeps the directory password under LDAPServer and LDAPUserDN).

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::settings {

// The quoted text is the key under which a value is kept, so a changed text leaves values saved
// under the old one unread, while the constant's own name can change freely. The view points at a
// string literal, which lives as long as the program, and inline gives all including files the
// same object.
inline constexpr QLatin1StringView ContactDescriptionIncludesOrganisation{"ContactDescriptionIncludesOrganisation"};
// Counted in seconds: the built-in 600 is ten minutes, and the declared range runs from 0 to
// kSecondsPerYear.
inline constexpr QLatin1StringView ContactSearchCacheEntryLifetime{"ContactSearchCacheEntryLifetime"};
inline constexpr QLatin1StringView AddressBookFolders{"AddressBookFolders"};
inline constexpr QLatin1StringView AddressBookMyCardUID{"AddressBookMyCardUID"};
// Whole seconds from 0 to 3600. As a value below 1 means no delay, 0 is the one number in the
// range that holds nothing back.
inline constexpr QLatin1StringView DelayABResults{"DelayABResults"};
// The sense is negative: YES turns the lookup off. Code that asks whether to look a caller up has
// to invert the value; the directory has a switch of its own, so either source can be left out
// alone.
inline constexpr QLatin1StringView DisableInboundCallAddressBookContactLookup{"DisableInboundCallAddressBookContactLookup"};
inline constexpr QLatin1StringView DisableInboundCallLDAPContactLookup{"DisableInboundCallLDAPContactLookup"};
inline constexpr QLatin1StringView LDAPEnabled{"LDAPEnabled"};
// Together with LDAPUserDN this also names the keychain item of the directory password. A change
// to either one points at a different item, so a password saved under the old pair is not found
// under the new one.
inline constexpr QLatin1StringView LDAPServer{"LDAPServer"};
inline constexpr QLatin1StringView LDAPPort{"LDAPPort"};
inline constexpr QLatin1StringView LDAPSearchBase{"LDAPSearchBase"};
inline constexpr QLatin1StringView LDAPUserDN{"LDAPUserDN"};
inline constexpr QLatin1StringView LDAPPasswordUseSystemKeychain{"LDAPPasswordUseSystemKeychain"};
// The text is one of the names that ldapPhoneNumberSearchVersionNamed knows. The value declared
// here is WildcardsMinusThree, whereas that function takes an absent name as Suffix, so the result
// depends on whether the built-in value has been applied before the call.
inline constexpr QLatin1StringView LDAPPhoneNumberSearchVersion{"LDAPPhoneNumberSearchVersion"};
inline constexpr QLatin1StringView LDAPMinimumSearchStringLength{"LDAPMinimumSearchStringLength"};
inline constexpr QLatin1StringView LDAPSearchTimeoutDuration{"LDAPSearchTimeoutDuration"};
// Same range and meaning as DelayABResults, but set apart from it, so that one source can be made
// slower than the other in a test.
inline constexpr QLatin1StringView DelayLDAPResults{"DelayLDAPResults"};
inline constexpr QLatin1StringView LDAPProtocolVersion{"LDAPProtocolVersion"};
// The one constant whose name differs from its text: the stored key is "LDAPStringEncoding",
// without "Key" at the end.
inline constexpr QLatin1StringView LDAPStringEncodingKey{"LDAPStringEncoding"};
// Negative like the two Disable keys: YES means that referrals are left alone.
inline constexpr QLatin1StringView LDAPDoNotFollowReferrals{"LDAPDoNotFollowReferrals"};
inline constexpr QLatin1StringView LDAPSubstringSearchAttributes{"LDAPSubstringSearchAttributes"};
inline constexpr QLatin1StringView LDAPPhoneNumberSearchAttributes{"LDAPPhoneNumberSearchAttributes"};
// Differs by one letter from LDAPResultAttributeNames, and the types differ too: this one holds a
// single text, the other a list whose attributes are joined with LDAPResultAttributeNamesSeparator
// between them.
inline constexpr QLatin1StringView LDAPResultAttributeName{"LDAPResultAttributeName"};
inline constexpr QLatin1StringView LDAPResultAttributeNames{"LDAPResultAttributeNames"};
inline constexpr QLatin1StringView LDAPResultAttributeNamesSeparator{"LDAPResultAttributeNamesSeparator"};
// Spelled with a z, unlike ContactDescriptionIncludesOrganisation. The spelling is part of the
// stored key, so the two must not be made alike.
inline constexpr QLatin1StringView LDAPResultAttributeOrganization{"LDAPResultAttributeOrganization"};
inline constexpr QLatin1StringView LDAPResultAttributeEmail{"LDAPResultAttributeEmail"};
// The four phone keys hold lists, since one kind of number may come from several attributes; the
// organisation and e-mail keys above take one attribute each.
inline constexpr QLatin1StringView LDAPResultAttributesWorkPhone{"LDAPResultAttributesWorkPhone"};
inline constexpr QLatin1StringView LDAPResultAttributesHomePhone{"LDAPResultAttributesHomePhone"};
inline constexpr QLatin1StringView LDAPResultAttributesMobilePhone{"LDAPResultAttributesMobilePhone"};
inline constexpr QLatin1StringView LDAPResultAttributesOtherPhone{"LDAPResultAttributesOtherPhone"};

// Each row gives key, type, built-in value and description. An integer with limits uses
// integerWithin in place of a plain KeyType, and a truth value's built-in is written as the text
// "YES" or "NO", not as a bool. kNoBuiltInValue differs from an empty text: the first declares
// that there is no value, the second declares a value that is empty.
inline constexpr velmor::KeyDeclaration contactsSettingsKeys[] = {
    {ContactDescriptionIncludesOrganisation, velmor::KeyType::TruthValue, "YES", "a contact's display text adds its organisation"},
    {ContactSearchCacheEntryLifetime, velmor::integerWithin(0, velmor::kSecondsPerYear), 600, "seconds that a cached search result lives"},
    {AddressBookFolders, velmor::KeyType::Array, velmor::kNoBuiltInValue,
     "folders of vCard files read besides the built-in one ($XDG_DATA_HOME/contacts)"},
    {AddressBookMyCardUID, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the UID of the user's own card"},
    {DelayABResults, velmor::integerWithin(0, 3600), velmor::kNoBuiltInValue,
     "seconds the address book's results are held back (testing; below 1: none; an hour is more than any slow source needs)"},
    {DisableInboundCallAddressBookContactLookup, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "inbound callers are not looked up in the address book"},
    {DisableInboundCallLDAPContactLookup, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "inbound callers are not looked up in the directory"},
    {LDAPEnabled, velmor::KeyType::TruthValue, "NO", "the LDAP contact source exists"},
    {LDAPServer, velmor::KeyType::Text, "", "LDAP host, or host and port; also the server of the directory password's keychain item"},
    {LDAPPort, velmor::KeyType::Text, "", "registered only; no part of the program reads it"},
    {LDAPSearchBase, velmor::KeyType::Text, "", "LDAP search base"},
    {LDAPUserDN, velmor::KeyType::Text, "", "LDAP bind DN; also the account of the directory password's keychain item"},
    {LDAPPasswordUseSystemKeychain, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "an administrator keeps the directory password; the program never writes it"},
    {LDAPPhoneNumberSearchVersion, velmor::KeyType::Text, "WildcardsMinusThree", "the variant of the LDAP phone-number filter"},
    {LDAPMinimumSearchStringLength, velmor::KeyType::Integer, velmor::kNoBuiltInValue, "shortest search text the directory is asked for"},
    {LDAPSearchTimeoutDuration, velmor::KeyType::Integer, velmor::kNoBuiltInValue, "seconds a directory search may take"},
    {DelayLDAPResults, velmor::integerWithin(0, 3600), velmor::kNoBuiltInValue,
     "seconds the directory's results are held back (testing; below 1: none)"},
    {LDAPProtocolVersion, velmor::KeyType::Integer, velmor::kNoBuiltInValue, "the LDAP protocol version asked for"},
    {LDAPStringEncodingKey, velmor::KeyType::Integer, velmor::kNoBuiltInValue, "the text encoding of the directory's values"},
    {LDAPDoNotFollowReferrals, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "directory referrals are not followed"},
    {LDAPSubstringSearchAttributes, velmor::KeyType::Array, velmor::kNoBuiltInValue, "attributes searched for a name"},
    {LDAPPhoneNumberSearchAttributes, velmor::KeyType::Array, velmor::kNoBuiltInValue, "attributes searched for a number"},
    {LDAPResultAttributeName, velmor::KeyType::Text, velmor::kNoBuiltInValue, "attribute that gives a contact's name"},
    {LDAPResultAttributeNames, velmor::KeyType::Array, velmor::kNoBuiltInValue, "attributes joined into a contact's name"},
    {LDAPResultAttributeNamesSeparator, velmor::KeyType::Text, velmor::kNoBuiltInValue,
     "the text between the attributes of a contact's name"},
    {LDAPResultAttributeOrganization, velmor::KeyType::Text, velmor::kNoBuiltInValue, "attribute that gives a contact's organisation"},
    {LDAPResultAttributeEmail, velmor::KeyType::Text, velmor::kNoBuiltInValue, "attribute that gives a contact's e-mail address"},
    {LDAPResultAttributesWorkPhone, velmor::KeyType::Array, velmor::kNoBuiltInValue, "attributes that give work numbers"},
    {LDAPResultAttributesHomePhone, velmor::KeyType::Array, velmor::kNoBuiltInValue, "attributes that give home numbers"},
    {LDAPResultAttributesMobilePhone, velmor::KeyType::Array, velmor::kNoBuiltInValue, "attributes that give mobile numbers"},
    {LDAPResultAttributesOtherPhone, velmor::KeyType::Array, velmor::kNoBuiltInValue, "attributes that give other numbers"},
};

} // namespace velmor::settings
