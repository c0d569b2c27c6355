#pragma once

// What a card means to the contact search: a person with name parts, organisation,
// nickname, maiden name, e-mail addresses, labelled telephone numbers, a picture and a
// unique identifier; or a group with a name and members.
//
// Telephone labels follow the desktop address book's convention, which vCard files carry
// in "X-ABLabel" lines: the standard labels below, or any text a user typed ("Car"). A
// TEL line without such a label gets one from its TYPE values.

#include "system/vcard/export.h"
#include "system/vcard/vcard_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmor {

// The standard telephone labels. kABPhoneProperty labels a number of no particular kind.
inline const QString kABPhoneProperty = QStringLiteral("Phone");
inline const QString kABPhoneWorkLabel = QStringLiteral("_$!<Work>!$_");
inline const QString kABPhoneHomeLabel = QStringLiteral("_$!<Home>!$_");
inline const QString kABPhoneMobileLabel = QStringLiteral("_$!<Mobile>!$_");
inline const QString kABPhoneiPhoneLabel = QStringLiteral("iPhone");
inline const QString kABPhoneMainLabel = QStringLiteral("_$!<Main>!$_");
inline const QString kABPhoneHomeFAXLabel = QStringLiteral("_$!<HomeFAX>!$_");
inline const QString kABPhoneWorkFAXLabel = QStringLiteral("_$!<WorkFAX>!$_");
inline const QString kABPhonePagerLabel = QStringLiteral("_$!<Pager>!$_");
inline const QString kABOtherLabel = QStringLiteral("_$!<Other>!$_");
inline const QString kABPhoneOtherFAXLabel = QStringLiteral("_$!<OtherFAX>!$_");

struct VCardPhone {
    QString value;  // as written; of a "tel:" URI, the number part alone
    QString label;  // a standard label above or the card's own text
    QString digits; // the ASCII digits of the value, for suffix look-ups
};

} // namespace velmor

Q_DECLARE_TYPEINFO(velmor::VCardPhone, Q_RELOCATABLE_TYPE);

namespace velmor {

struct VCardPerson {
    QString uid;                                            // the card's UID; a card without one gets an identifier of its file
    QString title, firstName, middleName, lastName, suffix; // as written, untrimmed
    std::optional<QString> organization;
    std::optional<QString> nickname;
    std::optional<QString> maidenName;
    QStringList emails;
    QList<VCardPhone> phones;
    QByteArray imageData;   // embedded picture bytes (never fetched from a URI)
    QStringList categories; // CATEGORIES values: the groups the card names itself
};

struct VCardGroupCard {
    QString uid;
    std::optional<QString> name; // FN (possibly empty), else a non-empty family name, else absent
    QStringList memberUids;      // MEMBER values, "urn:uuid:" removed
};

struct VCardRecord {
    enum class Kind { Person, Group };
    Kind kind = Kind::Person;
    VCardPerson person;
    VCardGroupCard group;
};

struct VCardMappingLimits {
    qsizetype maxPhotoBytes = 2 * 1024 * 1024;
};

// The card's meaning. `fallbackUid` names a card without a UID. Problems worth a log line
// (a picture left out) are appended to `problems`.
VELMOR_VCARD_EXPORT VCardRecord recordFromCard(const VCardCard& card, const QString& fallbackUid, const VCardMappingLimits& limits,
                                               QStringList* problems);

// A UID or MEMBER value as groups compare them: "urn:uuid:" removed, blanks trimmed.
VELMOR_VCARD_EXPORT QString normalizedUid(const QString& uid);

} // namespace velmor
