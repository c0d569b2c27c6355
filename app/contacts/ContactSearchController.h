#pragma once

#include "contacts/ContactCache2.h"
#include "contacts/ContactSearchEnvironment.h"
#include "contacts/ContactSearchRequest.h"

#include "core/notification_center.h"
#include "core/object.h"
#include "core/value.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class CallPointsProvider;
class Contact;
class ContactDataSource;
class QKTelephonyConnection;
class SearchResultsDisplayTable;

// The one place through which the program searches contacts. It owns the contact sources
// and the result cache and answers two kinds of question:
// - typed input (the dial window's completion list): the text is split into words, every
//   source is asked, from the cache or by a search, and the answers are merged into one
//   list whose first row is the typed text itself and whose other rows are ranked by call
//   likeliness; "UserInputSearchResultsAvailableNotification" tells when it changed;
// - an inbound caller's number: every enabled source is asked, and each answer is
//   announced with "PhoneNumberSearchResultsAvailableNotification"
//   (contact_search_notifications.h).
// It rebuilds the LDAP source when the preferences window closes.
//
// Made with std::make_shared and init(); lives for the whole run. Main thread only.
class ContactSearchController : public velmor::Object, public std::enable_shared_from_this<ContactSearchController> {
public:
    ContactSearchController() = default;
    ~ContactSearchController() override;
    ContactSearchController(const ContactSearchController&) = delete;
    ContactSearchController& operator=(const ContactSearchController&) = delete;

    // An empty source list, the result cache and an empty completion list; observes
    // "PreferencesWindowClosed" and "LDAPPasswordReadNotification".
    virtual bool init();
    virtual bool initWithEnvironment(const ContactSearchEnvironment& environment);

    // ---- Sources
    // Takes the desktop contacts source and, while the setting LDAPEnabled is on and there
    // is none yet, makes the LDAP source. Called once after launch.
    void setupDataSources();
    // A source is asked in the order it was added; null is ignored. An added source is
    // asked to prepare its searches.
    void addContactDataSource(const std::shared_ptr<ContactDataSource>& source);
    // Also lets go of the contacts the source prepared.
    void removeContactDataSource(const std::shared_ptr<ContactDataSource>& source);
    // Holds the contacts `source` made ready for its typed searches, in place of those it
    // gave before, while the source is one of the controller's (main thread). The source
    // keeps them only weakly: they refer to it, and their owner is the controller, as
    // for the answers in the cache.
    void keepContactsPreparedBy(const ContactDataSource* source, ContactList contacts);
    const QList<std::shared_ptr<ContactDataSource>>& contactDataSources() const { return m_contactDataSources; }
    const std::shared_ptr<ContactDataSource>& theAddressBookContactDataSource() const { return m_theAddressBookContactDataSource; }
    const std::shared_ptr<ContactDataSource>& theSingleLDAPContactDataSource() const { return m_theSingleLDAPContactDataSource; }
    // The cache's answer for a source's queue; std::nullopt: search.
    std::optional<ContactList> cachedContactsForSearchStrings(const QStringList& strings, const QString& searchType,
                                                              ContactDataSource* source);
    ContactCache2& contactCache() { return *m_contactCache; }

    // ---- Typed input
    // Starts a completion search for the text and sets the completion list; posts
    // "UserInputSearchResultsAvailableNotification" every time.
    void searchForContactsWithUserInput(const QString& text);
    const QString& currentUserInputSearchString() const { return m_currentUserInputSearchString; }
    void setCurrentUserInputSearchString(const QString& string) { m_currentUserInputSearchString = string; }
    // Entry 0 stays first; the others are ranked. An empty list clears the completion list.
    void sortAndSetCurrentUserInputSearchResults(const ContactList& contacts);
    // Merges contacts into the list: rows up to the selected one stay in place, the rest
    // are ranked; a contact already listed for its source is not listed twice.
    void sortAndAddToCurrentUserInputSearchResults(const ContactList& contacts);
    std::size_t currentUserInputSearchResultsCount() const;
    // The contact at the index; null when the index is not below the count.
    std::shared_ptr<Contact> currentUserInputSearchResultAtIndex(std::size_t index) const;
    // A source's answer: cached when `addToCache`, shown when it answers the current input:
    // by its inputNumber when it has one, else by its words (in any letter case).
    void addResultsFromUserInputSearch(const ContactSearchResult& result, bool addToCache);
    // Counts the typed inputs; the requests of the current one carry this number.
    std::uint64_t currentUserInputNumber() const { return m_currentUserInputNumber; }

    // ---- Inbound caller
    // Asks every enabled source for the number: announces the cached contacts at once
    // (possibly none), and each source's later answer that has contacts. Nothing for a
    // null or empty number.
    void searchForContactsWithPhoneNumber(const std::optional<QString>& phoneNumber, const velmor::Value& callID,
                                          const std::shared_ptr<QKTelephonyConnection>& connection);
    void addResultsFromPhoneNumberSearch(const ContactSearchResult& result, const velmor::Value& callID, bool addToCache);

    // ---- Preferences
    // Keeps, drops or makes again the LDAP source by the settings now in force.
    void userClosedPreferencesWindow(const velmor::Notification& notification);

    // ---- Completion table
    // The table is the dial window's; it must outlive the controller or be unset first.
    void setSearchResultsDisplayTable(const SearchResultsDisplayTable* table) { m_searchResultsDisplayTable = table; }
    std::size_t numberOfRowsInTableView() const;
    // The row's text: the contact's description with its selected number; null out of range.
    std::optional<QString> tableViewObjectValueForRow(qsizetype row) const;
    // The contact of the row; null out of range.
    std::shared_ptr<Contact> contactTableViewContactForRow(qsizetype row) const;

private:
    const CallPointsProvider& callPoints() const;
    void postUserInputSearchResultsAvailable();
    void postPhoneNumberSearchResults(const velmor::Value& callID, const std::shared_ptr<QKTelephonyConnection>& connection,
                                      const QString& phoneNumber, const ContactList& contacts);
    void makeLDAPSource();
    bool lookupDisabledFor(const ContactDataSource& source) const;

    const SearchResultsDisplayTable* m_searchResultsDisplayTable = nullptr;
    QList<std::shared_ptr<ContactDataSource>> m_contactDataSources;
    std::shared_ptr<ContactDataSource> m_theAddressBookContactDataSource;
    std::shared_ptr<ContactDataSource> m_theSingleLDAPContactDataSource;
    std::unique_ptr<ContactCache2> m_contactCache;
    QHash<const ContactDataSource*, ContactList> m_preparedContacts;
    QString m_currentUserInputSearchString;
    std::uint64_t m_currentUserInputNumber = 0;
    // Rows from m_rankedRows on are not ranked yet: a long list is ranked as far as a
    // popup shows it, and the rest when one of its rows is first read.
    void rankRowsFrom(qsizetype row) const;
    mutable std::optional<ContactList> m_currentUserInputSearchResults;
    mutable qsizetype m_rankedRows = 0;

    ContactSearchEnvironment m_environment;
    velmor::ObserverToken m_preferencesWindowClosed;
    velmor::ObserverToken m_ldapPasswordRead;
};
