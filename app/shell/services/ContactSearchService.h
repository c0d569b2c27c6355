#pragma once

// What the application shell asks of the contact search. The real search controller is
// adapted to this interface where the shell builds its services; until then a stand-in
// takes its place (StandInContactSearch).
//
// Results come back as the notification "PhoneNumberSearchResultsAvailableNotification"
// on the default centre, posted on the main thread. Its user info holds `callID`
// (decimal digits) and `phoneNumber`; the connection and the contacts found, which a
// property-list value cannot carry, come as the notification's object, a
// PhoneNumberSearchResults that lives while the post is delivered.

#include "contacts/Contact.h"

#include "core/object.h"
#include "core/value.h"

#include <QList>
#include <QString>

#include <memory>

class QKTelephonyConnection;

class PhoneNumberSearchResults final : public velmor::Object {
public:
    QString callID;
    std::shared_ptr<QKTelephonyConnection> connection;
    QString phoneNumber;
    QList<std::shared_ptr<Contact>> foundContacts;

    // Posts the results on the default centre.
    void post() const;
};

inline const QString kPhoneNumberSearchResultsAvailableNotification =
    QStringLiteral("PhoneNumberSearchResultsAvailableNotification");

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
};
