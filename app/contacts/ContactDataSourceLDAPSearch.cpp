// The search threads of the directory source: filters sent, entries read back with
// their sizes bounded, entries turned into contacts.

#include "contacts/ContactDataSourceLDAP.h"

#include "contacts/Contact.h"
#include "contacts/contact_search_trace.h"
#include "contacts/ldap_filter.h"
#include "contacts/LDAPStringEncoding.h"
#include "contacts/PhoneNumber.h"
#include "contacts/contact_settings_keys.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/user_defaults.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <thread>
#include <vector>

using namespace velmor::settings;
using namespace velmor::trace;

namespace {

// Values from the server are untrusted: longer ones are left out.
constexpr qsizetype kValueSizeLimit = 64 * 1024;
constexpr qsizetype kPhotoSizeLimit = 2 * 1024 * 1024;
constexpr int kDefaultSearchTimeout = 30;
// LDAPv2's "partial results", which some servers still send with the entries they have.
constexpr int kPartialResults = 0x09;

// Lets unique_ptr release a message when its scope ends, so the early exits of the reading loop
// need no free of their own. Nothing read from a message may be used by pointer after that.
struct MessageFree {
    void operator()(LDAPMessage* message) const noexcept { ldap_msgfree(message); }
};

// The zero tells ber_free to leave the underlying buffer alone: it belongs to the message the
// iterator walks through, and freeing it here as well would release it twice.
struct BerFree {
    void operator()(BerElement* element) const noexcept { ber_free(element, 0); }
};

// Gives no value both when the attribute is absent and when its list is empty, which happens if
// its values were all too long to keep. The lookup lower-cases the name because readEntry stores
// its keys in lower case.
std::optional<QString> firstValue(const LDAPEntry& entry, const QString& attribute)
{
    const auto found = entry.constFind(attribute.toLower());
    if (found == entry.constEnd() || found->isEmpty())
        return std::nullopt;
    return found->first();
}

} // namespace

// ---- Filters

std::optional<QList<LDAPEntry>> ContactDataSourceLDAP::searchForSubstrings(const std::optional<QStringList>& strings,
                                                                           const QStringList& attributes, const QString& searchBase,
                                                                           int resultLimit, bool& resultsAreComplete)
{
    // Set before the first return, so that a caller never reads a stale value. It stays false on
    // each path that sends no search, even where an empty list comes back.
    resultsAreComplete = false;
    if (!strings || attributes.isEmpty())
        return std::nullopt;
    QStringList words;
    // Short words are dropped from the filter rather than failing the search. With a minimum
    // length of 3, "an" and "anna" lead to a search for "anna" alone.
    for (const QString& word : *strings) {
        if (static_cast<std::size_t>(word.size()) >= m_minimumSearchLength)
            words.append(word);
    }
    // An empty list means that there was nothing to look for, while nullopt means that no search
    // could be made. The background methods go on to post a result for the first and return early
    // on the second.
    if (words.isEmpty())
        return QList<LDAPEntry>();
    return searchWithLDAPQueryString(ldapSubstringFilter(words, attributes), searchBase, resultLimit, resultsAreComplete);
}

std::optional<QList<LDAPEntry>> ContactDataSourceLDAP::searchForPhoneNumber(const std::optional<QString>& number,
                                                                            const QStringList& attributes, const QString& searchBase,
                                                                            int resultLimit, bool& resultsAreComplete)
{
    resultsAreComplete = false;
    if (!number || attributes.isEmpty())
        return std::nullopt;
    // The number is stripped before it goes into the filter text, where leftover operators could
    // change the meaning of the expression. A number of which nothing remains yields an empty list
    // without asking the server.
    const QString digits = ldapRemovedFilterOperators(*number);
    if (digits.isEmpty())
        return QList<LDAPEntry>();
    // The setting names how numbers are written in the filter. A name that is not recognised stops
    // the search here instead of falling back to another notation.
    const auto version =
        ldapPhoneNumberSearchVersionNamed(velmor::UserDefaults::standard().stringForKey(velmor::settings::LDAPPhoneNumberSearchVersion));
    if (!version)
        return std::nullopt;
    return searchWithLDAPQueryString(ldapPhoneNumberFilter(ldapPhoneNumberFilterValue(digits, *version), attributes), searchBase,
                                     resultLimit, resultsAreComplete);
}

// ---- The search

namespace {

// What an entry costs beyond its bytes, so that a flood of empty entries or values is
// bounded as well.
constexpr qsizetype kEntryCharge = 64;
// With the charge per entry, an entry whose DN has 20 bytes and which holds one attribute "cn"
// with a 10 byte value costs 20 + 64 + 2 + 10 + 16 = 112 towards the limit of the answer.
constexpr qsizetype kValueCharge = 16;

// One entry read from its message: every attribute with at most `valuesPerAttribute` of
// its values, "dn" with the distinguished name. `charged` grows by what it keeps; `cut`
// hears of every attribute whose values were left out, `tooLong` of every value longer
// than values may be.
// Writes one library call of the reading, with the entry it concerns and a detail.
using CallTrace = std::function<void(const char16_t* line, const void* item, const QString& detail)>;

// Reads one message without judging the total: it adds to `charged`, and the caller compares the
// sum with its limit afterwards. The message must stay alive during the call, since the library's
// iterator points into it.
LDAPEntry readEntry(LDAP* handle, LDAPMessage* item, const LDAPStringEncoding& encoding, int valuesPerAttribute, qsizetype& charged,
                    const std::function<void(const QString& dn, const QString& attribute, int count)>& cut,
                    const std::function<void(const QString& dn, const QString& attribute, int index, qsizetype limit)>& tooLong,
                    const CallTrace& callTrace)
{
    LDAPEntry entry;
    QString dn;
    // The library allocates the DN, so it is decoded and measured before ldap_memfree. If there is
    // none, `dn` stays empty and the entry gets no "dn" key.
    if (char* const rawDN = ldap_get_dn(handle, item)) {
        const qsizetype length = qstrlen(rawDN);
        dn = encoding.decode(rawDN, length);
        charged += length;
        ldap_memfree(rawDN);
    }
    callTrace(u"ldap_get_dn(%p, %p) returns '%@'", item, dn);
    charged += kEntryCharge;
    BerElement* rawIterator = nullptr;
    // The first call creates the iterator and the later ones advance it, so `rawIterator` has to
    // be kept until the loop is over. It is released below, once no further attribute is asked
    // for.
    for (char* name = ldap_first_attribute(handle, item, &rawIterator); name; name = ldap_next_attribute(handle, item, rawIterator)) {
        const qsizetype nameLength = qstrlen(name);
        const QString attribute = encoding.decode(name, nameLength).toLower();
        charged += nameLength;
        callTrace(u"ldap_first_attribute/ldap_next_attribute(%p, %p, *) returns '%@'", item, attribute);
        // The values are asked for by the name as the server sent it, not by the decoded
        // lower-case form. That is why `name` is freed after this call and not right after
        // decoding.
        berval** const raw = ldap_get_values_len(handle, item, name);
        callTrace(u"ldap_get_values_len(%p, %p, *) returns %@ values", item, QString::number(raw ? ldap_count_values_len(raw) : 0));
        ldap_memfree(name);
        // The comparison relies on the key already being in lower case. Photos get the larger
        // bound, and a value of exactly the limit is still kept, as the test below is "greater
        // than".
        const qsizetype limit = attribute == u"jpegphoto" ? kPhotoSizeLimit : kValueSizeLimit;
        QStringList values;
        if (raw) {
            const int count = ldap_count_values_len(raw);
            // The inner maximum turns a negative setting into zero, which keeps no values. With
            // 500 values and a limit of 100, the first 100 are looked at and `cut` is told 500.
            const int kept = std::min(count, std::max(valuesPerAttribute, 0));
            if (kept < count)
                cut(dn, attribute, count);
            for (int i = 0; i < kept; ++i) {
                // The length is tested before decoding, so an oversized value is never converted.
                // It adds nothing to `charged` either, and the values after it are still read.
                if (static_cast<qsizetype>(raw[i]->bv_len) > limit) {
                    tooLong(dn, attribute, i, limit);
                    continue;
                }
                values.append(encoding.decode(raw[i]->bv_val, static_cast<qsizetype>(raw[i]->bv_len)));
                charged += static_cast<qsizetype>(raw[i]->bv_len) + kValueCharge;
            }
            ldap_value_free_len(raw);
        }
        // The attribute is entered even if no value was kept, so a key in the entry does not prove
        // that there is a value. A repeated name replaces the earlier list.
        entry.insert(attribute, values);
    }
    const std::unique_ptr<BerElement, BerFree> iterator(rawIterator);
    // Written after the attributes, so the real distinguished name wins over an attribute that
    // happens to be called "dn". contactFromLDAPEntry later uses it as the contact's uid.
    if (!dn.isEmpty())
        entry.insert(QStringLiteral("dn"), QStringList{dn});
    return entry;
}

} // namespace

// Sends one search and blocks the calling thread until the answer ends, a limit is reached or the
// time is up. nullopt stands for a search that could not be sent or that failed; an answer cut
// short by a limit still returns its entries, with `resultsAreComplete` false.
std::optional<QList<LDAPEntry>> ContactDataSourceLDAP::searchWithLDAPQueryString(const QString& filter, const QString& searchBase,
                                                                                 int resultLimit, bool& resultsAreComplete)
{
    const char* const method = "searchWithLDAPQueryString";
    const auto traced = [this, method] { return searchTrace(this, method, TraceLDAP); };
    const auto always = [this, method] { return QKLog::logSelf(this, method).logAlways(true); };
    resultsAreComplete = false;
    LDAP* const handle = m_ldapConnection.get();
    if (!handle) {
        traced().logUsingFormat(u"No LDAP connection, not searching for %@", filter);
        return std::nullopt;
    }

    const LDAPStringEncoding encoding(m_ldapStringEncoding);
    // Base and filter must both be expressible in the server's encoding. Sending an altered text
    // would search for something else, so the search is given up instead.
    const std::optional<QByteArray> base = encoding.encode(searchBase);
    const std::optional<QByteArray> filterBytes = encoding.encode(filter);
    if (!base || !filterBytes) {
        const QString encodingName = encoding.localizedName();
        traced().logUsingFormat(u"search base or filter cannot be written in %@, not searching for %@", encodingName, filter);
        return std::nullopt;
    }
    // Attribute names that cannot be encoded are skipped, unlike the base and the filter: the
    // search is still valid and merely asks for fewer attributes.
    std::vector<QByteArray> attributeBytes;
    for (const QString& attribute : m_ldapSearchResultAttributes) {
        if (auto bytes = encoding.encode(attribute))
            attributeBytes.push_back(*bytes);
    }
    // The library wants a null-terminated array of char pointers. These point into the buffers of
    // `attributeBytes`, which therefore must neither change nor go away before the request is
    // sent; the loop takes references so that data() belongs to the stored arrays and not to
    // copies.
    std::vector<char*> attributeList;
    for (QByteArray& bytes : attributeBytes)
        attributeList.push_back(bytes.data());
    attributeList.push_back(nullptr);

    const std::int64_t setting = velmor::UserDefaults::standard().integerForKey(LDAPSearchTimeoutDuration);
    // Accepts 1 to 86399 seconds. A missing setting reads as 0 and, like a negative one or a full
    // day and more, gives the default of 30.
    const int seconds = setting > 0 && setting < 86400 ? static_cast<int>(setting) : kDefaultSearchTimeout;
    timeval timeLimit{};
    timeLimit.tv_sec = seconds;

    // No single message may be larger than the whole answer may be.
    const LDAPAnswerLimits limits = m_answerLimits;
    Sockbuf* sockbuf = nullptr;
    if (ldap_get_option(handle, LDAP_OPT_SOCKBUF, &sockbuf) == LDAP_OPT_SUCCESS && sockbuf) {
        // The limit type is unsigned, so a negative setting would turn into a huge number without
        // the lower bound of 1.
        ber_len_t largest = static_cast<ber_len_t>(std::max<qsizetype>(limits.bytesPerAnswer, 1));
        ber_sockbuf_ctrl(sockbuf, LBER_SB_OPT_SET_MAX_INCOMING, &largest);
    }

    traced().logUsingFormat(u"ldap_search_st(%p, %s, LDAP_SCOPE_SUBTREE, %s, *, 0, %d secs, *)", static_cast<const void*>(handle),
                            base->constData(), filterBytes->constData(), seconds);
    // The entries are read one message at a time, so that what the server sends beyond the
    // limits is never held.
    int messageID = 0;
    // Returns as soon as the request is sent; `messageID` then ties the answers and a later
    // abandon to this search. The time limit goes to the server as well, and a `resultLimit` of
    // zero or less asks for no limit on entries.
    int result = ldap_search_ext(handle, base->constData(), LDAP_SCOPE_SUBTREE, filterBytes->constData(), attributeList.data(), 0, nullptr,
                                 nullptr, &timeLimit, resultLimit > 0 ? resultLimit : LDAP_NO_LIMIT, &messageID);
    QList<LDAPEntry> entries;
    bool cut = false;
    if (result == LDAP_SUCCESS) {
        // One deadline covers the whole answer, so a server that sends an entry now and then
        // cannot stretch the search. The steady clock keeps changes to the system time from moving
        // it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // Needed wherever reading ends before the final result message: it tells the server to
        // stop and lets the library discard what still arrives for this ID.
        const auto stop = [&] { ldap_abandon_ext(handle, messageID, nullptr, nullptr); };
        // The first cut is told in full, the others counted: a server that sends too much
        // must not flood the log as well.
        int attributesCut = 0;
        const auto valuesCut = [&](const QString& dn, const QString& attribute, int count) {
            if (attributesCut++ == 0)
                always().logWithFormat(u"DN = '%@', attr = '%@': %d values, keeping the first %d", QKLog::Outside(dn),
                                       QKLog::Outside(attribute), count, limits.valuesPerAttribute);
        };
        const auto valueTooLong = [&](const QString& dn, const QString& attribute, int index, qsizetype limit) {
            traced().logUsingFormat(u"DN = '%@', attr = '%@', value #%d is longer than %d bytes, discarding ...", QKLog::Outside(dn),
                                    QKLog::Outside(attribute), index, static_cast<int>(limit));
        };
        // Every library call of the reading, when both keys ask for it.
        const bool callsTraced = QKLog::traceKeyIsEnabled(TraceLDAP) && QKLog::traceKeyIsEnabled(TraceLDAPVerbose);
        const CallTrace callTrace = [&](const char16_t* line, const void* item, const QString& detail) {
            if (callsTraced)
                traced().logUsingFormat(line, static_cast<const void*>(handle), item, QKLog::Outside(detail));
        };
        qsizetype charged = 0;
        // A `break` inside the switch leaves just the switch, so the cases that end the reading
        // set `done`. The `continue` for type 0 goes back to the deadline test.
        for (bool done = false; !done;) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                stop();
                result = LDAP_TIMEOUT;
                break;
            }
            // Waits for what is left of the deadline, not for the full time again. With 2500000
            // microseconds left this is 2 seconds and 500000 microseconds.
            timeval wait{};
            wait.tv_sec = static_cast<time_t>(left.count() / 1000000);
            wait.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
            LDAPMessage* received = nullptr;
            const int type = ldap_result(handle, messageID, LDAP_MSG_ONE, &wait, &received);
            // Takes ownership in each pass, before the type is looked at, so that the message is
            // freed on whichever way the pass ends. A null pointer, as after a timeout, is left
            // alone.
            const std::unique_ptr<LDAPMessage, MessageFree> message(received);
            switch (type) {
            case 0: continue; // the deadline is tested above
            case -1:
                result = LDAP_OTHER;
                // The reason for the failure is kept in the handle. Should that say success,
                // LDAP_OTHER takes its place, since the broken answer would otherwise pass as a
                // finished search below.
                ldap_get_option(handle, LDAP_OPT_RESULT_CODE, &result);
                if (result == LDAP_SUCCESS)
                    result = LDAP_OTHER;
                done = true;
                break;
            case LDAP_RES_SEARCH_ENTRY: {
                // Tested before the entry is read. With a limit of 50, the 51st entry ends the
                // search as cut, while 50 entries followed by the result message still count as
                // complete.
                if (resultLimit > 0 && entries.size() >= resultLimit) {
                    cut = true; // the server sent more than was asked for
                    stop();
                    done = true;
                    break;
                }
                callTrace(u"ldap_result(%p, %d, LDAP_MSG_ONE, *) returns the entry %p", message.get(), {});
                LDAPEntry entry =
                    readEntry(handle, message.get(), encoding, limits.valuesPerAttribute, charged, valuesCut, valueTooLong, callTrace);
                // The entry that crosses the limit is dropped as a whole, and the ones before it
                // are kept. Memory can thus exceed the limit by no more than this last entry while
                // it is being read.
                if (charged > limits.bytesPerAnswer) {
                    const int kept = static_cast<int>(entries.size());
                    const int cap = static_cast<int>(std::min<qsizetype>(limits.bytesPerAnswer, INT_MAX));
                    always().logWithFormat(u"the answer to %@ is larger than %d bytes: keeping its first %d entries, leaving out the rest",
                                           filter, cap, kept);
                    cut = true;
                    stop();
                    done = true;
                    break;
                }
                entries.append(std::move(entry));
                break;
            }
            case LDAP_RES_SEARCH_RESULT:
                // Replaces `result` with the server's own verdict, which decides below between
                // success, partial answer and failure. The final 0 leaves the message to its
                // unique_ptr; a 1 would free it twice.
                if (ldap_parse_result(handle, message.get(), &result, nullptr, nullptr, nullptr, nullptr, 0) != LDAP_SUCCESS)
                    ldap_get_option(handle, LDAP_OPT_RESULT_CODE, &result);
                done = true;
                break;
            default: break; // references are not followed here
            }
        }
        if (attributesCut > 1)
            always().logWithFormat(u"values of %d more attributes were left out of the answer to %@", attributesCut - 1, filter);
    }
    traced().logUsingFormat(u"ldap_search_st(%p, %s, LDAP_SCOPE_SUBTREE, %s, *, 0, %d secs, *) returns '%s' (%d)",
                            static_cast<const void*>(handle), base->constData(), filterBytes->constData(), seconds, ldap_err2string(result),
                            result);

    // A cut is our own doing, so its entries are kept whatever the code says. In other cases a
    // size limit or partial results also count as usable, but a timeout does not: entries read
    // before it are thrown away and the search is aborted.
    if (!cut && result != LDAP_SUCCESS && result != LDAP_SIZELIMIT_EXCEEDED && result != kPartialResults) {
        always().logWithFormat(u"LDAP search failed: %s (%d)", ldap_err2string(result), result);
        handOverToMainThread([this] { searchAborted(); });
        return std::nullopt;
    }
    resultsAreComplete = !cut && result != LDAP_SIZELIMIT_EXCEEDED;
    const int count = static_cast<int>(entries.size());
    traced().logUsingFormat(u"ldap_count_entries(%p, *) returns %d entries", static_cast<const void*>(handle), count);
    return entries;
}

// ---- Entries

std::shared_ptr<Contact> ContactDataSourceLDAP::contactFromLDAPEntry(const LDAPEntry& entry, bool)
{
    // A single configured name attribute takes precedence over the list of attributes. If neither
    // is configured, or the single one has no value, the contact gets no name.
    std::optional<QString> name;
    if (m_ldapResultAttributeName) {
        searchTrace(this, "contactFromLDAPEntry", TraceLDAPVerbose)
            .logUsingFormat(u"using ldapResultAttributeName \"%@\"", m_ldapResultAttributeName);
        name = firstValue(entry, *m_ldapResultAttributeName);
    } else if (m_ldapResultAttributeNames) {
        const QString names = m_ldapResultAttributeNames->join(QStringLiteral(", "));
        searchTrace(this, "contactFromLDAPEntry", TraceLDAPVerbose).logUsingFormat(u"using ldapResultAttributeNames \"(%@)\"", names);
        QString joinedName;
        for (const QString& attribute : *m_ldapResultAttributeNames) {
            const std::optional<QString> value = firstValue(entry, attribute);
            if (!value)
                continue;
            // The separator goes between two texts that are not empty. With ", " and the values
            // "A", none and "B", the name becomes "A, B". If no attribute has a value, the name is
            // empty rather than missing.
            if (m_ldapResultAttributeNamesSeparator && !joinedName.isEmpty() && !value->isEmpty())
                joinedName += *m_ldapResultAttributeNamesSeparator;
            joinedName += *value;
        }
        name = joinedName;
    }
    const std::optional<QString> organisation = firstValue(entry, m_ldapResultAttributeOrganization);
    const std::optional<QString> uid = firstValue(entry, QStringLiteral("dn"));

    auto contact = std::make_shared<Contact>();
    // shared_from_this requires that this data source is itself held by a shared_ptr.
    contact->initWithName(name, organisation, std::nullopt, uid, ContactSourceLDAP, shared_from_this());
    // The configured names are lower-cased to match the keys of the entry, and an attribute the
    // entry lacks yields an empty list, so nothing is added for it. Numbers go in by type: work,
    // home, mobile, other.
    const auto addNumbers = [&](const QStringList& attributes, const QString& type) {
        for (const QString& attribute : attributes) {
            for (const QString& value : entry.value(attribute.toLower()))
                contact->addNumber(PhoneNumber::phoneNumberWithNumber(value, type));
        }
    };
    addNumbers(m_ldapResultAttributesWorkPhone, kNumberTypeWork);
    addNumbers(m_ldapResultAttributesHomePhone, kNumberTypeHome);
    addNumbers(m_ldapResultAttributesMobilePhone, kNumberTypeMobile);
    addNumbers(m_ldapResultAttributesOtherPhone, kNumberTypeOther);
    const auto emails = entry.constFind(m_ldapResultAttributeEmail.toLower());
    if (emails != entry.constEnd())
        contact->setEmailAdresses(*emails);
    return contact;
}

// Entries without a single phone number are left out, so the list can be shorter than the number
// of entries traced for the search.
ContactList ContactDataSourceLDAP::contactsFromEntries(const QList<LDAPEntry>& entries)
{
    ContactList contacts;
    for (const LDAPEntry& entry : entries) {
        std::shared_ptr<Contact> contact = contactFromLDAPEntry(entry, false);
        const QString dn = entry.value(QStringLiteral("dn")).join(QString());
        searchTrace(this, "contactsFromEntries", TraceLDAPVerbose)
            .logUsingFormat(u"thisEntry=%@; theContact=%@", QKLog::Outside(dn), contact);
        if (contact->numbersCount() > 0)
            contacts.append(contact);
    }
    return contacts;
}

// Sleeps on the thread that calls it, which is why the search methods call it before handing over
// to the main thread. A setting below 1 means no delay.
void ContactDataSourceLDAP::delayResultsForDebugging()
{
    const std::int64_t seconds = velmor::UserDefaults::standard().integerForKey(DelayLDAPResults);
    if (seconds < 1)
        return;
    QKLog::logSelf(this, "delayResultsForDebugging")
        .logAlways(true)
        .logWithFormat(u"delaying LDAP search results by %d seconds for debugging purposes", seconds);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

// ---- Search threads

void ContactDataSourceLDAP::backgroundSearchForContactsMatchingStrings(const QStringList& strings)
{
    const char* const method = "backgroundSearchForContactsMatchingStrings";
    traceSearchStrings(this, method, strings);

    bool complete = false;
    // The -1 sets no limit on entries; the size of the answer is still bounded while it is read.
    const auto entries = searchForSubstrings(strings, m_ldapSubstringSearchAttributes, m_ldapSearchBase, -1, complete);
    if (!entries)
        return; // dropped or aborted; the base runs the queue on and posts the end
    ContactSearchResult result;
    result.searchStrings = strings;
    result.foundContacts = contactsFromEntries(*entries);
    result.resultsAreComplete = complete;
    const int count = static_cast<int>(result.foundContacts.size());
    searchTrace(this, method, TraceSearch)
        .logUsingFormat(u"LDAP search for '%@' returned %d contacts", joinedSearchStrings(strings), count);
    delayResultsForDebugging();
    // The lambda refers to the local `result`, so it must have run before this method returns.
    handOverToMainThread([this, &result] { searchForContactsMatchingStringsCompleted(result); });
}

void ContactDataSourceLDAP::backgroundSearchForContactsWithPhoneNumber(const ContactSearchResult& argument)
{
    const char* const method = "backgroundSearchForContactsWithPhoneNumber";
    const QString phoneNumber = argument.phoneNumber.value_or(QString());
    // The directory is searched with the number the connection has stripped of its prefixes;
    // without a connection the number is used as given.
    const QString number = argument.connection ? argument.connection->noPrefixesNumberForNumber(phoneNumber) : phoneNumber;
    const QString connectionName = argument.connection ? argument.connection->name().value_or(QString()) : QString();
    searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"phoneNumber=%@, connection=%@", phoneNumber, connectionName);

    bool complete = false;
    const auto entries = searchForPhoneNumber(number, m_ldapPhoneNumberSearchAttributes, m_ldapSearchBase, -1, complete);
    if (!entries)
        return;
    ContactSearchResult result;
    // Carries the number as it was asked for, not the stripped one, together with the call ID and
    // connection, so that the receiver can match the result to its request.
    result.phoneNumber = phoneNumber;
    result.callID = argument.callID;
    result.connection = argument.connection;
    result.foundContacts = contactsFromEntries(*entries);
    result.resultsAreComplete = complete;
    const int count = static_cast<int>(result.foundContacts.size());
    searchTrace(this, method, TraceSearch).logUsingFormat(u"LDAP search for '%@' returned %d contacts", number, count);
    delayResultsForDebugging();
    handOverToMainThread([this, &result] { searchForContactsWithPhoneNumberCompleted(result); });
}
