// The controller's sources and its two searches.

#include "contacts/ContactSearchController.h"

#include "contacts/CallPointsProvider.h"
#include "contacts/Contact.h"
#include "contacts/ContactDataSource.h"
#include "contacts/contact_ranking.h"
#include "contacts/contact_search_notifications.h"
#include "contacts/contact_search_trace.h"
#include "contacts/contact_settings_keys.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "foundation/string_extensions.h"

#include "core/user_defaults.h"

#include <algorithm>

using namespace velmor::settings;
using namespace velmor::trace;

namespace {

const QString kLDAPSourceName = QStringLiteral("LDAP");
const QString kPreferencesWindowClosed = QStringLiteral("PreferencesWindowClosed");

// Case is folded on both sides before the locale's comparison, so "Smith" and "SMITH" count as the
// same text. It decides whether an answer without an input number belongs to the current input.
bool sameText(const QString& a, const QString& b)
{
    return QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded()) == 0;
}

} // namespace

ContactSearchController::~ContactSearchController() = default;

bool ContactSearchController::init()
{
    return initWithEnvironment(ContactSearchEnvironment());
}

// Must run before any search or cache access: the cache is created here, and the other methods
// dereference it without a null check.
bool ContactSearchController::initWithEnvironment(const ContactSearchEnvironment& environment)
{
    m_environment = environment;
    m_contactDataSources.clear();
    m_contactCache = std::make_unique<ContactCache2>();
    m_contactCache->initWithClock(m_environment.clock ? *m_environment.clock : velmor::Clock::system());
    m_currentUserInputSearchResults.reset();
    // The callback captures the bare this, so the subscription must not outlast the controller;
    // its token is therefore held as a member.
    m_preferencesWindowClosed = velmor::NotificationCenter::defaultCenter().addObserver(
        kPreferencesWindowClosed, nullptr, [this](const velmor::Notification& n) { userClosedPreferencesWindow(n); });
    // A password that has been read leads to the same decision as a closed preferences window, so
    // both notifications share one handler.
    m_ldapPasswordRead = velmor::NotificationCenter::defaultCenter().addObserver(
        QString(kLDAPPasswordReadNotification), nullptr, [this](const velmor::Notification& n) { userClosedPreferencesWindow(n); });
    return true;
}

// The returned reference stays valid in both cases: the environment shares ownership of its
// provider, and the fallback is a static object.
const CallPointsProvider& ContactSearchController::callPoints() const
{
    return m_environment.callPoints ? *m_environment.callPoints : noCallPoints();
}

// ---- Sources

void ContactSearchController::setupDataSources()
{
    // The factory may be an empty std::function, which would throw when called, and it may also
    // return null. Either way the program goes on without this source.
    if (m_environment.factories.addressBookSource) {
        if (auto source = m_environment.factories.addressBookSource()) {
            // Kept apart from the list as well, because lookupDisabledFor recognises this source
            // by its address.
            m_theAddressBookContactDataSource = source;
            // shared_from_this() needs a controller already owned by a shared_ptr; otherwise it
            // throws. The controller is set before the source is added, since adding it starts its
            // preparation.
            source->setController(shared_from_this());
            addContactDataSource(source);
        }
    }
    // The observers are active from initialisation on, so a notification may already have made the
    // LDAP source. The check for an existing one prevents a second.
    if (velmor::UserDefaults::standard().boolForKey(LDAPEnabled) && !m_theSingleLDAPContactDataSource)
        makeLDAPSource();
}

void ContactSearchController::makeLDAPSource()
{
    if (!m_environment.factories.makeLDAPSource)
        return;
    // If the factory returns null, the member stays empty and addContactDataSource ignores the
    // null, so a later notification can try again.
    m_theSingleLDAPContactDataSource = m_environment.factories.makeLDAPSource(shared_from_this());
    addContactDataSource(m_theSingleLDAPContactDataSource);
}

void ContactSearchController::addContactDataSource(const std::shared_ptr<ContactDataSource>& source)
{
    searchTrace(this, "addContactDataSource", TraceSearchVerbose).logUsingFormat(u"aContactDataSource=%@", source);
    if (!source)
        return;
    // Appended before prepareSearches(), because keepContactsPreparedBy refuses contacts from a
    // source that is not in the list. In the reverse order, contacts delivered during that call
    // would be lost.
    m_contactDataSources.append(source);
    source->prepareSearches();
}

void ContactSearchController::removeContactDataSource(const std::shared_ptr<ContactDataSource>& source)
{
    searchTrace(this, "removeContactDataSource", TraceSearchVerbose).logUsingFormat(u"aContactDataSource=%@", source);
    if (!source)
        return;
    // Adding does not check for duplicates, so every entry of the source is taken out, not just
    // the first.
    m_contactDataSources.removeAll(source);
    // The map is keyed by the bare address, so the entry has to go together with the source.
    // Answers already in the result cache are not touched here.
    m_preparedContacts.remove(source.get());
}

void ContactSearchController::keepContactsPreparedBy(const ContactDataSource* source, ContactList contacts)
{
    // The pointer is compared but never dereferenced. A delivery that arrives after its source was
    // removed is dropped; stored, it would stay in the map with no later removal to clear it.
    const bool ours = std::any_of(m_contactDataSources.cbegin(), m_contactDataSources.cend(),
                                  [source](const std::shared_ptr<ContactDataSource>& s) { return s.get() == source; });
    if (ours)
        m_preparedContacts.insert(source, std::move(contacts));
}

std::optional<ContactList> ContactSearchController::cachedContactsForSearchStrings(const QStringList& strings, const QString& searchType,
                                                                                   ContactDataSource* source)
{
    return m_contactCache->cachedContactsForSearchStrings(strings, searchType, source);
}

// With LDAP on and valid parameters the present source stays. With LDAP on and invalid parameters
// it is replaced, with LDAP off it is dropped, and with LDAP on and no source yet one is made.
void ContactSearchController::userClosedPreferencesWindow(const velmor::Notification&)
{
    const bool enabled = velmor::UserDefaults::standard().boolForKey(LDAPEnabled);
    // A copy of the pointer, so that the source stays alive until this block ends, even after the
    // list and the member have let go of it.
    if (const std::shared_ptr<ContactDataSource> ldap = m_theSingleLDAPContactDataSource) {
        if (enabled && ldap->connectionParametersAreValid())
            return;
        removeContactDataSource(ldap);
        // Needed also when LDAP is off or no factory is set: a pointer left here would make
        // setupDataSources believe that a source still exists.
        m_theSingleLDAPContactDataSource.reset();
    }
    // The cache keeps the dropped source's answers under its name; the new source uses them.
    if (enabled)
        makeLDAPSource();
}

// ---- Typed input

void ContactSearchController::searchForContactsWithUserInput(const QString& text)
{
    const char* const method = "searchForContactsWithUserInput";
    searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"aString='%@'", text);

    QStringList words = QKFoundation::componentsSeparatedByWhitespace(text);
    // In Qt a null string equals an empty one, so this drops all empty pieces. Blank input then
    // leaves no words and asks no source.
    words.removeAll(QString());
    // The joined words are stored, not the raw text, because addResultsFromUserInputSearch joins
    // an answer's words in the same way before comparing.
    setCurrentUserInputSearchString(joinedSearchStrings(words));
    // Raised before any source is asked, so that answers to earlier input no longer match. The
    // first input gets 1, which leaves 0 free to mean an answer without a number.
    const std::uint64_t inputNumber = ++m_currentUserInputNumber;

    // The typed text becomes entry 0, which the sorting keeps in first place. It is there for
    // blank input too.
    ContactList list{Contact::contactWithUserInput(text)};
    if (!words.isEmpty()) {
        // A copy: answers from the cache may reach a source's queue, which may change the list.
        const QList<std::shared_ptr<ContactDataSource>> sources = m_contactDataSources;
        for (const auto& source : sources) {
            // An empty list from the cache is still an answer and prevents a search; std::nullopt
            // is what starts one.
            if (const std::optional<ContactList> cached = m_contactCache->cachedContactsForUserInputSearchStrings(words, source.get())) {
                const int count = static_cast<int>(cached->size());
                searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"found %d cached contacts from %@", count, source);
                list.append(*cached);
            } else {
                searchTrace(this, method, TraceSearchVerbose)
                    .logUsingFormat(u"did not find cached results from %@, will trigger search", source);
                source->triggerSearchForContactsMatchingStrings(words, inputNumber);
            }
        }
    }
    // Set before the notification goes out, so that observers read the new list. This happens even
    // when no source had a cached answer.
    sortAndSetCurrentUserInputSearchResults(list);
    postUserInputSearchResultsAvailable();
}

void ContactSearchController::addResultsFromUserInputSearch(const ContactSearchResult& result, bool addToCache)
{
    const char* const method = "addResultsFromUserInputSearch";
    const QString yesNo = addToCache ? QStringLiteral("yes") : QStringLiteral("no");
    searchTrace(this, method, TraceSearchVerbose)
        .logUsingFormat(u"dictionary=<%p>, addToCache=%@", static_cast<const void*>(&result), yesNo);

    const QStringList strings = result.searchStrings.value_or(QStringList());
    // Comes before the check for empty results, so the cache also learns of searches that found
    // nothing. An answer that does not say whether it is complete is passed on as incomplete.
    if (addToCache)
        m_contactCache->addResultsFromUserInputContactSearchFor(result.foundContacts, strings, result.contactDataSource.get(),
                                                                result.resultsAreComplete.value_or(false));
    // Nothing to merge, so the list is unchanged and no notification is needed.
    if (result.foundContacts.isEmpty())
        return;

    const int count = static_cast<int>(result.foundContacts.size());
    const QString text = joinedSearchStrings(strings);
    searchTrace(this, method, TraceSearchVerbose)
        .logUsingFormat(u"[foundContacts count]=%d, searchStrings='%@', currentUserInputSearchString=%@", count, text,
                        m_currentUserInputSearchString);
    // An answer to older input was cached above; it is not shown. A source may have
    // searched other words than were typed (escaped ones), so its answer is known by the
    // input it serves.
    const bool current =
        result.inputNumber != 0 ? result.inputNumber == m_currentUserInputNumber : sameText(text, m_currentUserInputSearchString);
    // With input 7 current, an answer numbered 6 stops here even if its words are the same. An
    // unnumbered answer for "anna berg" passes while "Anna Berg" is the current search string.
    if (!current)
        return;
    searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"adding found Contacts to currentUserInputSearchResults");
    sortAndAddToCurrentUserInputSearchResults(result.foundContacts);
    postUserInputSearchResultsAvailable();
}

// The notification carries no contacts; observers fetch the rows from the controller.
void ContactSearchController::postUserInputSearchResultsAvailable()
{
    searchTrace(this, "postUserInputSearchResultsAvailable", TraceSearchVerbose)
        .logUsingFormat(u"posting UserInputSearchResultsAvailableNotification");
    velmor::NotificationCenter::defaultCenter().post(kUserInputSearchResultsAvailableNotification);
}

// ---- Inbound caller

bool ContactSearchController::lookupDisabledFor(const ContactDataSource& source) const
{
    // Trace lines carry the caller's name, since this check is a step of that search.
    const char* const method = "searchForContactsWithPhoneNumber";
    const velmor::UserDefaults& defaults = velmor::UserDefaults::standard();
    // The source is matched by address, and the setting is read at each lookup, so a change takes
    // effect with the next call.
    if (&source == m_theAddressBookContactDataSource.get() && defaults.boolForKey(DisableInboundCallAddressBookContactLookup)) {
        searchTrace(this, method, TraceSearchVerbose)
            .logUsingFormat(u"inbound caller macOS contacts lookup disabled via user defaults key %@",
                            QString(DisableInboundCallAddressBookContactLookup));
        return true;
    }
    if (&source == m_theSingleLDAPContactDataSource.get() && defaults.boolForKey(DisableInboundCallLDAPContactLookup)) {
        searchTrace(this, method, TraceSearchVerbose)
            .logUsingFormat(u"inbound caller LDAP lookup disabled via user defaults key %@", QString(DisableInboundCallLDAPContactLookup));
        return true;
    }
    // Sources other than these two have no switch and are asked for every inbound number.
    return false;
}

// Example: of three sources one is disabled, one has two cached contacts and one has no cached
// answer. Two contacts are announced at once, and the third source's answer follows in its own
// notification if it finds any.
void ContactSearchController::searchForContactsWithPhoneNumber(const std::optional<QString>& phoneNumber, const velmor::Value& callID,
                                                               const std::shared_ptr<QKTelephonyConnection>& connection)
{
    const char* const method = "searchForContactsWithPhoneNumber";
    searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"aPhoneNumber=%@", phoneNumber);
    // Returns before anything is posted, so a listener must not wait for a notification when a
    // call has no number.
    if (!phoneNumber || phoneNumber->isEmpty())
        return;

    ContactList collected;
    const QList<std::shared_ptr<ContactDataSource>> sources = m_contactDataSources;
    for (const auto& source : sources) {
        // Checked before the cache is consulted, so contacts cached earlier are withheld too while
        // the lookup is disabled.
        if (lookupDisabledFor(*source))
            continue;
        if (const std::optional<ContactList> cached =
                m_contactCache->cachedContactsForPhoneNumberSearchString(*phoneNumber, source.get())) {
            const int count = static_cast<int>(cached->size());
            searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"found %d cached contacts from %@", count, source);
            collected.append(*cached);
        } else {
            searchTrace(this, method, TraceSearchVerbose)
                .logUsingFormat(u"did not find cached contacts from %@, will trigger search", source);
            // The call's ID and connection travel with the request, so that the later answer can
            // be announced for the right call.
            source->triggerSearchForContactsWithPhoneNumber(*phoneNumber, callID, connection);
        }
    }
    const int count = static_cast<int>(collected.size());
    searchTrace(this, method, TraceSearchVerbose)
        .logUsingFormat(u"posting PhoneNumberSearchResultsAvailableNotification for %d cached contacts", count);
    // Contacts stand in the order of the sources and are not ranked, unlike the typed search.
    postPhoneNumberSearchResults(callID, connection, *phoneNumber, collected);
}

void ContactSearchController::addResultsFromPhoneNumberSearch(const ContactSearchResult& result, const velmor::Value& callID,
                                                              bool addToCache)
{
    const char* const method = "addResultsFromPhoneNumberSearch";
    const QString yesNo = addToCache ? QStringLiteral("yes") : QStringLiteral("no");
    searchTrace(this, method, TraceSearchVerbose)
        .logUsingFormat(u"contactDataSource=%@, aDictionary=<%p>, addToCache=%@", result.contactDataSource,
                        static_cast<const void*>(&result), yesNo);

    const QString phoneNumber = result.phoneNumber.value_or(QString());
    // The cache is told first, as for typed input, so an empty answer reaches it although nobody
    // is notified.
    if (addToCache)
        m_contactCache->addResultsFromPhoneNumberContactSearchFor(result.foundContacts, phoneNumber, result.contactDataSource.get(),
                                                                  result.resultsAreComplete.value_or(false));
    if (result.foundContacts.isEmpty())
        return;
    const int count = static_cast<int>(result.foundContacts.size());
    searchTrace(this, method, TraceSearchVerbose).logUsingFormat(u"[foundContacts count]=%d, phoneNumber=%@", count, phoneNumber);
    searchTrace(this, method, TraceSearchVerbose)
        .logUsingFormat(u"posting PhoneNumberSearchResultsAvailableNotification for %d cached contacts from %@", count,
                        result.contactDataSource);
    // There is no check for a current call, as there is for typed input: the call ID tells
    // listeners which call is meant. Each post holds one source's contacts, not the sum so far.
    postPhoneNumberSearchResults(callID, result.connection, phoneNumber, result.foundContacts);
}

void ContactSearchController::postPhoneNumberSearchResults(const velmor::Value& callID,
                                                           const std::shared_ptr<QKTelephonyConnection>& connection,
                                                           const QString& phoneNumber, const ContactList& contacts)
{
    PhoneNumberSearchResults results;
    // A call ID without a string value is announced as an empty string, so listeners cannot match
    // it to a call by ID.
    results.callID = callID.stringValue().value_or(QString());
    results.connection = connection;
    results.phoneNumber = phoneNumber;
    results.foundContacts = contacts;
    results.post();
}
