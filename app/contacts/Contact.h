#pragma once

#include "contacts/CallPointsProvider.h"
#include "contacts/contact_call_likeliness.h"
#include "contacts/ContactDataSource.h"
#include "contacts/NameSortPrefix.h"
#include "contacts/PhoneNumber.h"
#include "contacts/RemoteTelephonyService.h"

#include "core/keyed_archive.h"
#include "core/object.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// Where a contact came from. Stored in the call history as a 32-bit integer; other
// values may be read from there and are kept as they are.
enum ContactSourceType : std::int32_t {
    ContactSourceUnspecified = 0,
    ContactSourceLDAP = 1,
    ContactSourceAddressBook = 2,   // the desktop's contacts store
    ContactSourceLocalUsers = 3,    // a colleague on the local network
    ContactSourceUnknownCaller = 4, // a caller or called party without a contact
    ContactSourceUserInput = 5,     // typed text
    ContactSourceUnarchived = 6,    // read from the call history
};

// The one record that every part of the program shows, dials, ranks and stores: a person
// or organisation from a contact source, a colleague, a caller without a contact, typed
// text or an entry of the call history.
//
// A contact keeps its numbers as lines (RemoteTelephonyService). One line is selected: its
// number is the one dialled and shown. The selected index and the cached selected number
// change together, except that a contact read from an archive holds its index without a
// cached number until selectedNumber() first selects.
//
// Contacts are shared by reference (std::shared_ptr) and are not locked: a search thread
// may build one, and from the hand-over on it is used on the main thread only.
class Contact : public velmor::Object, public velmor::KeyedCoding {
public:
    // The call states of a colleague's lines, kept by the Local Users service.
    using RemoteCallInfos = QMap<QString, std::shared_ptr<velmor::Object>>;

    // The class's archive version. Keyed archives do not record class versions, so
    // nothing reads it back; it stays declared for the record's sake.
    static constexpr int kArchiveVersion = 2;

    Contact() = default;

    // ---- Creation
    static std::shared_ptr<Contact> contactWithUserInput(const std::optional<QString>& text);
    // A contact to which each number is added with addNumber(), in order.
    static std::shared_ptr<Contact> contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
        const std::optional<QString>& name, const std::optional<QString>& organisation, const QList<std::shared_ptr<PhoneNumber>>& numbers,
        const std::optional<QString>& userInput, const std::optional<QString>& uid, std::int32_t sourceType,
        std::shared_ptr<ContactDataSource> dataSource);
    // A caller without a contact: the empty organisation, one number of unknown type.
    static std::shared_ptr<Contact> contactWithNameNumberUidSourceTypeDataSource(const std::optional<QString>& name,
                                                                                 const std::optional<QString>& number,
                                                                                 const std::optional<QString>& uid, std::int32_t sourceType,
                                                                                 std::shared_ptr<ContactDataSource> dataSource);
    // The archive's decode function.
    static std::shared_ptr<velmor::Object> decodeFromArchive(velmor::KeyedUnarchiver& coder);

    virtual bool initWithName(const std::optional<QString>& name, const std::optional<QString>& organisation,
                              const std::optional<QString>& userInput, const std::optional<QString>& uid, std::int32_t sourceType,
                              std::shared_ptr<ContactDataSource> dataSource);
    // Typed text: the text as name and as its one number (of type kNumberTypeFromUserInput),
    // the text with each line feed made a blank as user input, a new UUID, source type 5.
    virtual bool initWithUserInput(const std::optional<QString>& text);
    // Reads the record written by encodeWithCoder(). A missing name reads as " ", a missing
    // uid as a new UUID, source type 0 as 6; the lines come back in their stored order.
    virtual bool initWithCoder(velmor::KeyedUnarchiver& coder);
    void encodeWithCoder(velmor::KeyedArchiver& coder) const override;
    QString className() const override;

    // A new contact with the same fields, selection and last-called index; its line list
    // is new but holds the same line objects. Nickname, maiden name, picture path and found
    // number are not taken over, and nothing is saved as last-called.
    std::shared_ptr<Contact> copy() const;

    // ---- Fields
    const std::optional<QString>& name() const { return m_name; }
    void setName(const std::optional<QString>& name);
    // The name's sort prefix, made when the name is set (on the thread that made the
    // contact), so that ranking a long list need not read the names.
    const NameSortPrefix& nameSortPrefix() const { return m_nameSortPrefix; }
    const std::optional<QString>& nickname() const { return m_nickname; }
    void setNickname(const std::optional<QString>& nickname) { m_nickname = nickname; }
    const std::optional<QString>& birthname() const { return m_birthname; }
    void setBirthname(const std::optional<QString>& birthname) { m_birthname = birthname; }
    const std::optional<QString>& organisation() const { return m_organisation; }
    void setOrganisation(const std::optional<QString>& organisation) { m_organisation = organisation; }
    const std::optional<QString>& userInput() const { return m_userInput; }
    void setUserInput(const std::optional<QString>& userInput) { m_userInput = userInput; }
    // The picture held; without one, the picture decoded (and kept) from the picture data,
    // else loaded (and kept) from the picture path. A null image when there is none.
    QImage photo();
    void setPhoto(const QImage& photo);
    // A picture still in its file form (PNG, JPEG, ...), decoded by the first photo() that
    // needs it: a search makes many contacts whose pictures nobody looks at.
    void setPhotoData(const QByteArray& data);
    // The picture (as photo() gives it) encoded as PNG, made once and kept until the
    // picture changes; empty without a picture or when it cannot be encoded.
    QByteArray photoPNGData();
    const std::optional<QString>& photoPath() const { return m_photoPath; }
    void setPhotoPath(const std::optional<QString>& photoPath) { m_photoPath = photoPath; }
    // A picture is held, picture data or a picture path is set.
    bool hasPhoto() const { return !m_photo.isNull() || !m_photoData.isEmpty() || m_photoPath.has_value(); }
    // The Local Users identity: "unknown" when new, "unarchived" when read from an archive.
    const QString& uniqueClientID() const { return m_uniqueClientID; }
    void setUniqueClientID(const QString& uniqueClientID) { m_uniqueClientID = uniqueClientID; }
    // A new list holding the contact's line objects.
    QList<std::shared_ptr<RemoteTelephonyService>> remoteServices() const { return m_remoteServices; }
    void setRemoteServices(const QList<std::shared_ptr<RemoteTelephonyService>>& remoteServices);
    const std::optional<QStringList>& emailAdresses() const { return m_emailAdresses; }
    void setEmailAdresses(const std::optional<QStringList>& emailAdresses) { m_emailAdresses = emailAdresses; }
    std::size_t indexOfLastCalledNumber() const { return m_indexOfLastCalledNumber; }
    void setIndexOfLastCalledNumber(std::size_t index) { m_indexOfLastCalledNumber = index; }
    const RemoteCallInfos& remoteCallInfos() const { return m_remoteCallInfos; }
    void setRemoteCallInfos(const RemoteCallInfos& remoteCallInfos) { m_remoteCallInfos = remoteCallInfos; }
    const std::optional<QString>& uid() const { return m_uid; }
    void setUid(const std::optional<QString>& uid) { m_uid = uid; }
    std::int32_t sourceType() const { return m_sourceType; }
    void setSourceType(std::int32_t sourceType) { m_sourceType = sourceType; }
    // "Unknown", "LDAP", "macOS Contacts", "Local Users", "Unknown Caller", "User Input" or
    // "Unarchived".
    QString sourceTypeDescription() const;
    const std::shared_ptr<ContactDataSource>& dataSource() const { return m_dataSource; }
    void setDataSource(std::shared_ptr<ContactDataSource> dataSource) { m_dataSource = std::move(dataSource); }
    // The source's unique name, else sourceTypeDescription().
    QString dataSourceIdentifier() const;

    // ---- Display
    // The log text of the contact with its lines and call states.
    QString description() const override;
    // The name line: the user input for typed text; else the trimmed name, followed by
    // " (organisation)" while the setting ContactDescriptionIncludesOrganisation is on;
    // else the trimmed organisation; else "".
    std::optional<QString> descriptionOfContact();
    // The name line with the selected number: "name (organisation): number",
    // "name: number", "organisation: number" or the number alone; the user input for
    // typed text.
    std::optional<QString> descriptionOfSelectedNumber();
    // The text with each line feed made one blank; carriage returns stay.
    static std::optional<QString> stringWithoutLineBreaks(const std::optional<QString>& text);
    // The localized type of the number at the selected index; null without numbers or
    // when the index is out of range.
    std::optional<QString> localizedTypeOfSelectedNumber() const;

    // ---- Matching
    // Whether the name, the name line or the organisation contains the text.
    bool containsString(const std::optional<QString>& text, bool caseInsensitive);
    // Whether some number, reduced to its dialable characters, ends with the text so
    // reduced. False when the text holds no dialable character.
    bool containsNumberWithSuffix(const std::optional<QString>& text) const;
    // The first number whose ASCII digits end with `suffix`, also kept as foundNumber();
    // null (and kept) when none does, also for an empty suffix. A null suffix changes
    // nothing.
    std::shared_ptr<PhoneNumber> findNumberWithSuffix(const std::optional<QString>& suffix);
    const std::shared_ptr<PhoneNumber>& foundNumber() const { return m_foundNumber; }

    // ---- Comparison: -1, 0 or +1
    // By name line, ignoring letter case / respecting it.
    int caseInsensitiveCompare(Contact& other);
    int compare(Contact& other);
    // By name, ignoring letter case.
    int compareByName(const Contact& other) const;
    // The same record: both uids non-empty and equal. False for null.
    bool isEqualTo(const Contact* other) const;
    // The same entry of a list: names, organisations and user inputs equal (or both
    // null), the same selected number string, as many numbers.
    bool isEqualToContact(Contact& other);

    // ---- Numbers
    std::size_t numbersCount() const { return static_cast<std::size_t>(m_remoteServices.size()); }
    // The number of the line at the index; null when the index is not below the count.
    std::shared_ptr<PhoneNumber> numberAtIndex(std::size_t index) const;
    // Merges a number into the lines: a number string appears at most once per known type,
    // and never as an unknown-type twin of a known one (a known type then replaces the
    // unknown one in place). A new number is held as it is, not copied.
    void addNumber(const std::shared_ptr<PhoneNumber>& number);
    // The number of the first line marked default; else the first number; else null.
    std::shared_ptr<PhoneNumber> defaultNumber() const;
    // Removes the fax lines; the selected index and cached number stay as they were.
    void removeFaxNumbers();

    // ---- Selection
    std::size_t indexOfSelectedNumber() const { return m_indexOfSelectedNumber; }
    // Selects the index; the cached number is the number there, or null out of range.
    void setIndexOfSelectedNumber(std::size_t index);
    void selectFirstNumber() { setIndexOfSelectedNumber(0); }
    // The selected number; selects index 0 first when none is cached and there are numbers.
    std::shared_ptr<PhoneNumber> selectedNumber();
    std::optional<QString> selectedNumberString();
    // The next / previous line, wrapping around; false without numbers.
    bool selectNextNumberToRight();
    bool selectNextNumberToLeft();
    // Selects the first line with the number's string; false (nothing changed) when none.
    bool selectPhoneNumber(const std::shared_ptr<PhoneNumber>& number);
    // Selects the first line marked default and clears the mark of every other line; with
    // no line marked, selects and marks the first.
    void selectDefaultNumber();
    void selectLastCalledNumber() { setIndexOfSelectedNumber(m_indexOfLastCalledNumber); }
    void saveLastCalledNumber() { m_indexOfSavedLastCalledNumber = static_cast<std::int64_t>(m_indexOfLastCalledNumber); }
    void restoreLastCalledNumber() { m_indexOfLastCalledNumber = static_cast<std::size_t>(m_indexOfSavedLastCalledNumber); }

    // ---- Call likeliness: how often the contact's numbers were dialled. A contact keeps
    // its ranking while the provider's pointsVersion() stays and its lines are neither set,
    // added nor removed (a line's number is not changed in place once a contact holds it).
    // The sum of the points of all number strings (clamped to 32 bits).
    std::int32_t callLikeliness(const CallPointsProvider& points) const;
    // Both of the above in one pass over the numbers, for ranking long lists.
    struct CallRanking {
        std::int32_t likeliness = 0;
        std::int32_t indexOfMostLikelyNumber = 0;
    };
    CallRanking callRanking(const CallPointsProvider& points) const;
    // The first index with the highest points above 0; 0 when no number has points.
    std::int32_t indexOfMostLikelyNumber(const CallPointsProvider& points) const;
    // The likelier contact first; equal likeliness by name, ignoring letter case.
    int compareByCallLikeliness(const Contact& other, const CallPointsProvider& points) const;
    // Selects the number of indexOfMostLikelyNumber(); returns the ranking it read.
    CallRanking selectMostLikelyNumber(const CallPointsProvider& points);
    // What the ranking of lists (contact_ranking.h) keeps on the contact; only it touches
    // this, on the main thread.
    ContactRankingMemo& rankingMemo() const { return m_rankingMemo; }

private:
    void forgetCallRanking() { m_rankingMemo = {}; }

    std::optional<QString> m_name;
    std::optional<QString> m_nickname;
    std::optional<QString> m_birthname;
    std::optional<QString> m_organisation;
    std::optional<QString> m_userInput;
    QImage m_photo;
    QByteArray m_photoData; // not decoded yet; see setPhotoData()
    std::optional<QStringList> m_emailAdresses;
    std::optional<QString> m_uid;
    std::int32_t m_sourceType = 0;
    std::shared_ptr<ContactDataSource> m_dataSource;
    std::size_t m_indexOfSelectedNumber = 0;
    std::size_t m_indexOfLastCalledNumber = 0;
    std::int64_t m_indexOfSavedLastCalledNumber = -1;
    std::shared_ptr<PhoneNumber> m_selectedNumberCached;
    // Beside the selection, which ranking a list reads with it.
    mutable ContactRankingMemo m_rankingMemo;
    NameSortPrefix m_nameSortPrefix;
    std::shared_ptr<PhoneNumber> m_foundNumber;
    std::optional<QString> m_photoPath;
    QString m_uniqueClientID;
    QList<std::shared_ptr<RemoteTelephonyService>> m_remoteServices;
    RemoteCallInfos m_remoteCallInfos;

    // The picture's archive form (PNG), made when first needed and dropped with the
    // picture, so that a history saved after every call does not encode it every time.
    mutable QByteArray m_photoArchiveData;
    const QByteArray& photoArchiveData() const;
};
