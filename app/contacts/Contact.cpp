/*
 * Builds contacts and keeps their lines, selection and picture consistent while they change.
 * Creation runs through initWithName(), which empties the line list and resets the selection, so
 * numbers are added after it. Methods that add, replace or remove lines drop the remembered
 * ranking. The selecting methods go through setIndexOfSelectedNumber(), which looks up the cached
 * number in the current lines. A picture may be held as file bytes, as a decoded image and as
 * archive bytes, and its setters clear the forms that no longer apply.
 */
#include "contacts/Contact.h"

#include "contacts/contact_photo.h"

#include "foundation/string_extensions.h"

namespace {

const QString kUnknownClientID = QStringLiteral("unknown");

// Number strings match only when both are present: a missing number equals nothing.
bool sameNumberString(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a && b && *a == *b;
}

} // namespace

std::shared_ptr<Contact> Contact::contactWithUserInput(const std::optional<QString>& text)
{
    auto contact = std::make_shared<Contact>();
    contact->initWithUserInput(text);
    return contact;
}

std::shared_ptr<Contact> Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
    const std::optional<QString>& name, const std::optional<QString>& organisation, const QList<std::shared_ptr<PhoneNumber>>& numbers,
    const std::optional<QString>& userInput, const std::optional<QString>& uid, std::int32_t sourceType,
    std::shared_ptr<ContactDataSource> dataSource)
{
    auto contact = std::make_shared<Contact>();
    contact->initWithName(name, organisation, userInput, uid, sourceType, std::move(dataSource));
    // The order matters: the first number added gets index 0, which is used when nothing else is
    // selected or marked default.
    for (const auto& number : numbers)
        contact->addNumber(number);
    return contact;
}

std::shared_ptr<Contact> Contact::contactWithNameNumberUidSourceTypeDataSource(const std::optional<QString>& name,
                                                                               const std::optional<QString>& number,
                                                                               const std::optional<QString>& uid, std::int32_t sourceType,
                                                                               std::shared_ptr<ContactDataSource> dataSource)
{
    auto contact = std::make_shared<Contact>();
    contact->initWithName(name, QString(), std::nullopt, uid, sourceType, std::move(dataSource));
    contact->addNumber(PhoneNumber::phoneNumberWithNumber(number, kNumberTypeUnknown));
    return contact;
}

void Contact::setName(const std::optional<QString>& name)
{
    m_name = name;
    // Name and prefix have to change together; writing m_name alone would leave lists ranking by
    // the old name. A missing name gets the prefix of an empty text.
    m_nameSortPrefix = NameSortPrefix(m_name ? QStringView(*m_name) : QStringView());
}

bool Contact::initWithName(const std::optional<QString>& name, const std::optional<QString>& organisation,
                           const std::optional<QString>& userInput, const std::optional<QString>& uid, std::int32_t sourceType,
                           std::shared_ptr<ContactDataSource> dataSource)
{
    setName(name);
    m_organisation = organisation;
    m_userInput = userInput;
    m_uid = uid;
    m_sourceType = sourceType;
    m_dataSource = std::move(dataSource);
    m_remoteServices.clear();
    forgetCallRanking();
    m_remoteCallInfos.clear();
    m_indexOfSelectedNumber = 0;
    // Nothing is selected yet, as there are no lines; selectedNumber() takes index 0 when first
    // asked after numbers were added.
    m_selectedNumberCached = nullptr;
    m_indexOfLastCalledNumber = 0;
    m_indexOfSavedLastCalledNumber = -1;
    m_uniqueClientID = kUnknownClientID;
    return true;
}

bool Contact::initWithUserInput(const std::optional<QString>& text)
{
    if (!initWithName(text, std::nullopt, stringWithoutLineBreaks(text), QKFoundation::stringWithNewUUID(), ContactSourceUserInput,
                      nullptr))
        return false;
    // Only after initWithName(), which would throw the new line away again.
    addNumber(PhoneNumber::phoneNumberWithUserInput(text));
    return true;
}

QString Contact::className() const
{
    return QStringLiteral("Contact");
}

std::shared_ptr<Contact> Contact::copy() const
{
    auto contact = std::make_shared<Contact>();
    contact->initWithName(m_name, m_organisation, m_userInput, m_uid, m_sourceType, m_dataSource);
    contact->setPhoto(m_photo);
    // Both byte arrays are copied after setPhoto(), which clears them.
    contact->m_photoData = m_photoData;
    contact->m_photoArchiveData = m_photoArchiveData;
    contact->setEmailAdresses(m_emailAdresses);
    contact->setRemoteServices(m_remoteServices);
    contact->setRemoteCallInfos(m_remoteCallInfos);
    contact->setUniqueClientID(m_uniqueClientID);
    // The lines must be in place by now: the cached number is looked up in them, and with an empty
    // list it would be null.
    contact->setIndexOfSelectedNumber(m_indexOfSelectedNumber);
    contact->setIndexOfLastCalledNumber(m_indexOfLastCalledNumber);
    return contact;
}

QImage Contact::photo()
{
    if (m_photo.isNull() && !m_photoData.isEmpty()) {
        // Decoded in the size it is shown in; a PNG kept for the archive stays as it is.
        const QByteArray archived = m_photoArchiveData;
        // setPhoto() also clears m_photoData, so bytes that yield a null image are tried once, and
        // the picture path gets its turn below.
        setPhoto(contactPhotoFromData(m_photoData));
        m_photoArchiveData = archived;
    }
    if (m_photo.isNull() && m_photoPath)
        setPhoto(QImage(*m_photoPath));
    return m_photo;
}

QByteArray Contact::photoPNGData()
{
    // Called for its effect: it turns waiting file bytes or the path into m_photo, which the const
    // photoArchiveData() cannot do itself.
    photo();
    return photoArchiveData();
}

void Contact::setPhoto(const QImage& photo)
{
    m_photo = photo;
    m_photoData.clear();
    m_photoArchiveData.clear();
}

void Contact::setPhotoData(const QByteArray& data)
{
    // The old image has to go, because photo() decodes the new bytes only while m_photo is null.
    m_photo = QImage();
    m_photoData = data;
    m_photoArchiveData.clear();
}

void Contact::setRemoteServices(const QList<std::shared_ptr<RemoteTelephonyService>>& remoteServices)
{
    m_remoteServices = remoteServices;
    // Only the ranking is dropped. The selected index and the cached number stay, so
    // selectedNumber() can still answer a number of the old lines until something is selected
    // anew.
    forgetCallRanking();
}

QString Contact::sourceTypeDescription() const
{
    switch (m_sourceType) {
    case ContactSourceLDAP: return QStringLiteral("LDAP");
    case ContactSourceAddressBook: return QStringLiteral("macOS Contacts");
    case ContactSourceLocalUsers: return QStringLiteral("Local Users");
    case ContactSourceUnknownCaller: return QStringLiteral("Unknown Caller");
    case ContactSourceUserInput: return QStringLiteral("User Input");
    case ContactSourceUnarchived: return QStringLiteral("Unarchived");
    // Also reached by values outside the enum, which a stored contact may carry.
    default: return QStringLiteral("Unknown");
    }
}

QString Contact::dataSourceIdentifier() const
{
    return m_dataSource ? m_dataSource->uniqueName() : sourceTypeDescription();
}

// ---- Numbers

std::shared_ptr<PhoneNumber> Contact::numberAtIndex(std::size_t index) const
{
    if (index >= numbersCount())
        return nullptr;
    return m_remoteServices.at(static_cast<qsizetype>(index))->telephoneNumber();
}

void Contact::addNumber(const std::shared_ptr<PhoneNumber>& number)
{
    if (!number)
        return;
    // Only a line with the same number string can absorb the new number. Say "123" is held with
    // unknown type: adding "123" as a work number changes that line's type, adding it as a mobile
    // number then appends a second line, and adding it once more with unknown type does nothing. A
    // number without a string matches no line and is appended.
    for (const auto& line : std::as_const(m_remoteServices)) {
        const std::shared_ptr<PhoneNumber>& existing = line->telephoneNumber();
        if (!existing || !sameNumberString(existing->number(), number->number()))
            continue;
        if (sameNumberString(existing->numberType(), number->numberType()))
            return;
        if (number->numberType() == kNumberTypeUnknown)
            return;
        if (existing->numberType() == kNumberTypeUnknown) {
            // This changes the shared PhoneNumber itself, so a copy() of the contact, which holds
            // the same line objects, sees the new type too.
            existing->setNumberType(number->numberType());
            return;
        }
    }
    auto line = std::make_shared<RemoteTelephonyService>();
    line->initWithServiceID(std::nullopt, std::nullopt, std::nullopt, number, false);
    m_remoteServices.append(line);
    forgetCallRanking();
}

std::shared_ptr<PhoneNumber> Contact::defaultNumber() const
{
    // A marked line decides even if it has no number: the answer is then null, not the first
    // number.
    for (const auto& line : m_remoteServices) {
        if (line->isDefault())
            return line->telephoneNumber();
    }
    return numberAtIndex(0);
}

void Contact::removeFaxNumbers()
{
    // Runs from the end, so that a removal does not shift the lines still to be looked at.
    for (qsizetype i = m_remoteServices.size() - 1; i >= 0; --i) {
        const std::shared_ptr<PhoneNumber>& number = m_remoteServices.at(i)->telephoneNumber();
        if (number && number->isFaxNumber()) {
            m_remoteServices.removeAt(i);
            forgetCallRanking();
        }
    }
}

// ---- Selection

void Contact::setIndexOfSelectedNumber(std::size_t index)
{
    m_indexOfSelectedNumber = index;
    m_selectedNumberCached = numberAtIndex(index);
}

std::shared_ptr<PhoneNumber> Contact::selectedNumber()
{
    // The cache is null after initWithName(), after reading an archive or after selecting an index
    // out of range. In each case the first number is selected and the index held so far is
    // overwritten with 0.
    if (!m_selectedNumberCached && numbersCount() > 0)
        setIndexOfSelectedNumber(0);
    return m_selectedNumberCached;
}

std::optional<QString> Contact::selectedNumberString()
{
    const std::shared_ptr<PhoneNumber> number = selectedNumber();
    return number ? number->number() : std::nullopt;
}

bool Contact::selectNextNumberToRight()
{
    if (numbersCount() == 0)
        return false;
    const std::size_t next = m_indexOfSelectedNumber + 1;
    // With three numbers, 1 goes to 2 and 2 to 0. An index left beyond the end after lines were
    // removed also comes back to 0.
    setIndexOfSelectedNumber(next >= numbersCount() ? 0 : next);
    return true;
}

bool Contact::selectNextNumberToLeft()
{
    // Without numbers, numbersCount() - 1 below would wrap round to the largest index.
    if (numbersCount() == 0)
        return false;
    // An index read from an archive may hold any bit pattern; as a signed number it is
    // at most the count, or it wraps.
    if (static_cast<std::int64_t>(m_indexOfSelectedNumber) <= 0)
        setIndexOfSelectedNumber(numbersCount() - 1);
    else
        setIndexOfSelectedNumber(m_indexOfSelectedNumber - 1);
    return true;
}

bool Contact::selectPhoneNumber(const std::shared_ptr<PhoneNumber>& number)
{
    if (!number)
        return false;
    for (qsizetype i = 0; i < m_remoteServices.size(); ++i) {
        const std::shared_ptr<PhoneNumber>& candidate = m_remoteServices.at(i)->telephoneNumber();
        // The type is not compared: for a number held under two types the earlier line is
        // selected.
        if (candidate && sameNumberString(candidate->number(), number->number())) {
            setIndexOfSelectedNumber(static_cast<std::size_t>(i));
            return true;
        }
    }
    return false;
}

void Contact::selectDefaultNumber()
{
    bool found = false;
    for (qsizetype i = 0; i < m_remoteServices.size(); ++i) {
        const auto& line = m_remoteServices.at(i);
        if (!found && line->isDefault()) {
            found = true;
            setIndexOfSelectedNumber(static_cast<std::size_t>(i));
        } else {
            line->setIsDefault(false);
        }
    }
    if (!found) {
        // Also done without lines, where it sets the cached number to null.
        setIndexOfSelectedNumber(0);
        if (!m_remoteServices.isEmpty())
            m_remoteServices.first()->setIsDefault(true);
    }
}
