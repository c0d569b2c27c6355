#pragma once

#include "contacts/ContactSearchRequest.h"

#include "core/object.h"
#include "core/value.h"

#include <QLatin1StringView>
#include <QString>

#include <memory>

// Posted on the default notification centre by the contact search.
//
// "UserInputSearchStartedNotification": a source started a search of typed input; object:
// the source; main thread.
// "UserInputSearchEndedNotification": a source's search of typed input ended, however it
// ended, after its results (if any) were handed to the controller; object: the source;
// posted on the search thread itself.
// "UserInputSearchResultsAvailableNotification": the completion list was set or grew; no
// object; main thread.
// "PhoneNumberSearchResultsAvailableNotification": an answer to an inbound caller's
// search; main thread. Posted once at once with the cached contacts (possibly none) and
// again for every source whose search found contacts. Its object is the
// PhoneNumberSearchResults below, which carries the whole answer; its user info holds
// `callID` (the decimal text of the call identifier) and `phoneNumber`, its user objects
// the `connection`.
inline constexpr QLatin1StringView kUserInputSearchStartedNotification{"UserInputSearchStartedNotification"};
inline constexpr QLatin1StringView kUserInputSearchEndedNotification{"UserInputSearchEndedNotification"};
inline constexpr QLatin1StringView kUserInputSearchResultsAvailableNotification{"UserInputSearchResultsAvailableNotification"};
inline constexpr QLatin1StringView kPhoneNumberSearchResultsAvailableNotification{"PhoneNumberSearchResultsAvailableNotification"};
// "LDAPPasswordReadNotification": the directory's stored password, read at start without
// waiting, has been answered; no object; main thread. The controller then makes its
// directory source anew, as when the preferences window closes.
inline constexpr QLatin1StringView kLDAPPasswordReadNotification{"LDAPPasswordReadNotification"};

// The answer that "PhoneNumberSearchResultsAvailableNotification" announces. Contacts and
// connections are objects, which a user-info dictionary of plain values cannot hold, so
// the answer travels as the notification's object. It lives while the notification is
// delivered; observers keep what they need by copying the shared pointers.
class PhoneNumberSearchResults : public velmor::Object {
public:
    QString callID; // the call identifier's decimal text
    std::shared_ptr<QKTelephonyConnection> connection;
    QString phoneNumber;
    ContactList foundContacts;

    QString className() const override { return QStringLiteral("PhoneNumberSearchResults"); }
    // Posts "PhoneNumberSearchResultsAvailableNotification" with this answer on the default
    // centre, on the calling thread.
    void post() const;
};
