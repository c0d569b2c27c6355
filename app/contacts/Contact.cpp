#include "contacts/Contact.h"

#include "contacts/ContactPhoto.h"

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

bool Contact::initWithName(const std::optional<QString>& name, const std::optional<QString>& organisation,
                           const std::optional<QString>& userInput, const std::optional<QString>& uid, std::int32_t sourceType,
                           std::shared_ptr<ContactDataSource> dataSource)
{
    _name = name;
    _organisation = organisation;
    _userInput = userInput;
    _uid = uid;
    m_sourceType = sourceType;
    m_dataSource = std::move(dataSource);
    _remoteServices.clear();
    forgetCallRanking();
    _remoteCallInfos.clear();
    _indexOfSelectedNumber = 0;
    _selectedNumberCached = nullptr;
    _indexOfLastCalledNumber = 0;
    _indexOfSavedLastCalledNumber = -1;
    _uniqueClientID = kUnknownClientID;
    return true;
}

bool Contact::initWithUserInput(const std::optional<QString>& text)
{
    if (!initWithName(text, std::nullopt, stringWithoutLineBreaks(text), QKFoundation::stringWithNewUUID(), ContactSourceUserInput,
                      nullptr))
        return false;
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
    contact->initWithName(_name, _organisation, _userInput, _uid, m_sourceType, m_dataSource);
    contact->setPhoto(_photo);
    contact->m_photoData = m_photoData;
    contact->m_photoArchiveData = m_photoArchiveData;
    contact->setEmailAdresses(_emailAdresses);
    contact->setRemoteServices(_remoteServices);
    contact->setRemoteCallInfos(_remoteCallInfos);
    contact->setUniqueClientID(_uniqueClientID);
    contact->setIndexOfSelectedNumber(_indexOfSelectedNumber);
    contact->setIndexOfLastCalledNumber(_indexOfLastCalledNumber);
    return contact;
}

QImage Contact::photo()
{
    if (_photo.isNull() && !m_photoData.isEmpty()) {
        // Decoded in the size it is shown in; a PNG kept for the archive stays as it is.
        const QByteArray archived = m_photoArchiveData;
        setPhoto(contactPhotoFromData(m_photoData));
        m_photoArchiveData = archived;
    }
    if (_photo.isNull() && _photoPath)
        setPhoto(QImage(*_photoPath));
    return _photo;
}

QByteArray Contact::photoPNGData()
{
    photo();
    return photoArchiveData();
}

void Contact::setPhoto(const QImage& photo)
{
    _photo = photo;
    m_photoData.clear();
    m_photoArchiveData.clear();
}

void Contact::setPhotoData(const QByteArray& data)
{
    _photo = QImage();
    m_photoData = data;
    m_photoArchiveData.clear();
}

void Contact::setRemoteServices(const QList<std::shared_ptr<RemoteTelephonyService>>& remoteServices)
{
    _remoteServices = remoteServices;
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
    return _remoteServices.at(static_cast<qsizetype>(index))->telephoneNumber();
}

void Contact::addNumber(const std::shared_ptr<PhoneNumber>& number)
{
    if (!number)
        return;
    for (const auto& line : std::as_const(_remoteServices)) {
        const std::shared_ptr<PhoneNumber>& existing = line->telephoneNumber();
        if (!existing || !sameNumberString(existing->number(), number->number()))
            continue;
        if (sameNumberString(existing->numberType(), number->numberType()))
            return;
        if (number->numberType() == kNumberTypeUnknown)
            return;
        if (existing->numberType() == kNumberTypeUnknown) {
            existing->setNumberType(number->numberType());
            return;
        }
    }
    auto line = std::make_shared<RemoteTelephonyService>();
    line->initWithServiceID(std::nullopt, std::nullopt, std::nullopt, number, false);
    _remoteServices.append(line);
    forgetCallRanking();
}

std::shared_ptr<PhoneNumber> Contact::defaultNumber() const
{
    for (const auto& line : _remoteServices) {
        if (line->isDefault())
            return line->telephoneNumber();
    }
    return numberAtIndex(0);
}

void Contact::removeFaxNumbers()
{
    for (qsizetype i = _remoteServices.size() - 1; i >= 0; --i) {
        const std::shared_ptr<PhoneNumber>& number = _remoteServices.at(i)->telephoneNumber();
        if (number && number->isFaxNumber()) {
            _remoteServices.removeAt(i);
            forgetCallRanking();
        }
    }
}

// ---- Selection

void Contact::setIndexOfSelectedNumber(std::size_t index)
{
    _indexOfSelectedNumber = index;
    _selectedNumberCached = numberAtIndex(index);
}

std::shared_ptr<PhoneNumber> Contact::selectedNumber()
{
    if (!_selectedNumberCached && numbersCount() > 0)
        setIndexOfSelectedNumber(0);
    return _selectedNumberCached;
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
    const std::size_t next = _indexOfSelectedNumber + 1;
    setIndexOfSelectedNumber(next >= numbersCount() ? 0 : next);
    return true;
}

bool Contact::selectNextNumberToLeft()
{
    if (numbersCount() == 0)
        return false;
    // An index read from an archive may hold any bit pattern; as a signed number it is
    // at most the count, or it wraps.
    if (static_cast<std::int64_t>(_indexOfSelectedNumber) <= 0)
        setIndexOfSelectedNumber(numbersCount() - 1);
    else
        setIndexOfSelectedNumber(_indexOfSelectedNumber - 1);
    return true;
}

bool Contact::selectPhoneNumber(const std::shared_ptr<PhoneNumber>& number)
{
    if (!number)
        return false;
    for (qsizetype i = 0; i < _remoteServices.size(); ++i) {
        const std::shared_ptr<PhoneNumber>& candidate = _remoteServices.at(i)->telephoneNumber();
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
    for (qsizetype i = 0; i < _remoteServices.size(); ++i) {
        const auto& line = _remoteServices.at(i);
        if (!found && line->isDefault()) {
            found = true;
            setIndexOfSelectedNumber(static_cast<std::size_t>(i));
        } else {
            line->setIsDefault(false);
        }
    }
    if (!found) {
        setIndexOfSelectedNumber(0);
        if (!_remoteServices.isEmpty())
            _remoteServices.first()->setIsDefault(true);
    }
}
