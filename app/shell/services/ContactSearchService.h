#pragma once

// What the application shell asks of the contact search: the program's search controller
// behind ContactSearchControllerService; the shell's tests hand in their own.
//
// Results come back as the notification "PhoneNumberSearchResultsAvailableNotification"
// on the default centre, posted on the main thread, with the answer as its object, a
// PhoneNumberSearchResults (contacts/contact_search_notifications.h).

#include "contacts/Contact.h"
#include "contacts/contact_search_notifications.h"

#include "core/object.h"
#include "core/value.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QKTelephonyConnection;

class ContactSearchService {
public:
    ContactSearchService() = default;
    ContactSearchService(const ContactSearchService&) = delete;
    ContactSearchService& operator=(const ContactSearchService&) = delete;
    virtual ~ContactSearchService() = default;

    // Creates the contact sources; called once after launch. Main thread.
    virtual void setupDataSources() = 0;
    // Looks the calling number up for the call `callID` on `connection`; nothing for an
    // empty number. Cached results are announced within the call, later ones when each
    // source's search ends. Main thread.
    virtual void searchForContactsWithPhoneNumber(const QString& number, const velmor::Value& callID,
                                                  const std::shared_ptr<QKTelephonyConnection>& connection) = 0;
    // The members of the desktop contacts' group named `name` (persons, not groups),
    // sorted by name; none when no group has that name or the name is null. Main thread.
    virtual QList<std::shared_ptr<Contact>> contactsFromGroupWithName(const std::optional<QString>& name) = 0;
};
