#pragma once

#include "core/value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class Contact;
class ContactDataSource;
class QKTelephonyConnection;

using ContactList = QList<std::shared_ptr<Contact>>;

// The two kinds of search: words typed into the dial window, and the number of an
// inbound caller.
inline const QString kUserInputSearch = QStringLiteral("UserInputSearch");
inline const QString kPhoneNumberSearch = QStringLiteral("PhoneNumberSearch");

// One pending search of a source's queue.
//
// A user-input request holds the escaped search strings; a phone-number request holds the
// number as its one string, the call's identifier and the connection the call arrived on.
// A request whose type is empty or unknown, whose strings are empty, or a phone-number
// request without a connection is malformed: the queue drops it.
struct ContactSearchRequest {
    QString searchType;
    QStringList searchStrings;
    velmor::Value callID;                              // a number; phone-number requests only
    std::shared_ptr<QKTelephonyConnection> connection; // phone-number requests only
    std::uint64_t serial = 0;                          // set by the queue; tells requests apart
    // The controller's number of the typed input this request serves; 0: none given.
    std::uint64_t inputNumber = 0;
};

// What a search answers, from a source's search or from the cache.
//
// A source's search fills searchStrings (user input) or phoneNumber, callID and
// connection (phone number), foundContacts and resultsAreComplete. The source adds itself
// as contactDataSource before the controller sees the result. An answer from the cache
// carries no resultsAreComplete.
struct ContactSearchResult {
    std::shared_ptr<ContactDataSource> contactDataSource;
    std::optional<QStringList> searchStrings;
    std::optional<QString> phoneNumber;
    velmor::Value callID;
    std::shared_ptr<QKTelephonyConnection> connection;
    ContactList foundContacts;
    // False when the source held more matches than it returned. Absent reads as false:
    // an answer that does not say it is complete is never used to derive others.
    std::optional<bool> resultsAreComplete;
    // User input: the inputNumber of the request answered (0: none given). The controller
    // tells the answer to its current input by it, whatever the source made of the words.
    std::uint64_t inputNumber = 0;
};
