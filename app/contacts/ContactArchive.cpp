// The contact's archive record, the record format of the call history.

#include "contacts/Contact.h"
#include "contacts/contact_photo.h"

#include "foundation/string_extensions.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kUsesKeyedCoding = QStringLiteral("UsesKeyedCoding");
const QString kNameKey = QStringLiteral("ContactName");
const QString kOrganisationKey = QStringLiteral("ContactOrganisation");
const QString kUserInputKey = QStringLiteral("ContactUserInput");
const QString kUidKey = QStringLiteral("ContactUid");
const QString kSourceKey = QStringLiteral("ContactSource");
const QString kPhotoKey = QStringLiteral("ContactPhoto");
const QString kSelectedIndexKey = QStringLiteral("ContactIndexOfSelectedNumber");
const QString kLastCalledIndexKey = QStringLiteral("ContactIndexOfLastCalledNumber");
const QString kEmailKey = QStringLiteral("ContactEmailAddress");
const QString kLinesKey = QStringLiteral("ContactRemoteServices");

// An index as the record keeps it: a 32-bit integer, negative values kept as the bits they
// are. std::nullopt for a number outside 32 bits, which no index written here can be.
std::optional<std::size_t> storedIndex(const velmor::Value& number)
{
    double value = 0;
    switch (number.type()) {
    case velmor::Value::Type::Null: return 0;
    case velmor::Value::Type::Bool: return number.boolean() ? 1 : 0;
    case velmor::Value::Type::Integer:
        if (number.isUnsigned())
            return std::nullopt;
        value = static_cast<double>(number.integer());
        break;
    case velmor::Value::Type::Real: value = std::trunc(number.real()); break;
    default: return std::nullopt;
    }
    // Written so that NaN fails it too.
    if (!(value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::size_t>(static_cast<std::int64_t>(value));
}

std::int32_t cappedIndex(std::size_t index)
{
    return static_cast<std::int32_t>(std::min<std::size_t>(index, std::numeric_limits<std::int32_t>::max()));
}

// The picture as PNG data; empty when it cannot be written.
QByteArray pngData(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        bytes.clear();
    return bytes;
}

} // namespace

std::shared_ptr<velmor::Object> Contact::decodeFromArchive(velmor::KeyedUnarchiver& coder)
{
    auto contact = std::make_shared<Contact>();
    return contact->initWithCoder(coder) ? contact : nullptr;
}

bool Contact::initWithCoder(velmor::KeyedUnarchiver& coder)
{
    const std::optional<QString> name = coder.decodeStringForKey(kNameKey);
    const std::optional<QString> uid = coder.decodeStringForKey(kUidKey);
    std::int32_t sourceType = coder.decodeInt32ForKey(kSourceKey);
    if (sourceType == ContactSourceUnspecified)
        sourceType = ContactSourceUnarchived;
    if (!initWithName(name ? name : QStringLiteral(" "), coder.decodeStringForKey(kOrganisationKey),
                      coder.decodeStringForKey(kUserInputKey), uid ? uid : QKFoundation::stringWithNewUUID(), sourceType, nullptr))
        return false;

    // PNG data only: any other form (an image object of another program, data in another
    // format) reads as no picture. The picture is decoded when first shown, in the size it
    // is shown in: a history read at start must not decode every photograph in it. One
    // stored larger than that is written smaller the next time.
    const velmor::ArchivedObject photo = coder.decodeObjectForKey(kPhotoKey);
    if (photo.isData()) {
        const QByteArray bytes = photo.value().bytes();
        if (const std::optional<QSize> size = contactPhotoDataSize(bytes, "PNG")) {
            m_photoData = bytes;
            if (fitsContactPhoto(*size))
                m_photoArchiveData = bytes;
        }
    }
    if (!photo.isNull() && m_photoData.isEmpty())
        coder.noteSkipped(QStringLiteral("the picture is no PNG data; read as no picture"));

    // Both indexes go straight into the fields, negative values as the bits they are:
    // no number is cached, so a later selectedNumber() picks a valid one. A selected index
    // beyond 32 bits selects nothing (the first use selects index 0); a last-called index
    // beyond 32 bits reads as the missing one, 0.
    const velmor::Value storedSelection = coder.decodeNumberForKey(kSelectedIndexKey);
    if (const std::optional<std::size_t> index = storedIndex(storedSelection)) {
        m_indexOfSelectedNumber = *index;
    } else {
        m_indexOfSelectedNumber = std::numeric_limits<std::size_t>::max();
        coder.noteSkipped(
            QStringLiteral("\"%1\" %2 lies outside 32 bits; no number is selected").arg(kSelectedIndexKey, storedSelection.description()));
    }
    const velmor::Value lastCalled = coder.decodeNumberForKey(kLastCalledIndexKey);
    const std::optional<std::size_t> lastCalledIndex = storedIndex(lastCalled);
    if (!lastCalledIndex)
        coder.noteSkipped(QStringLiteral("\"%1\" %2 lies outside 32 bits; read as 0").arg(kLastCalledIndexKey, lastCalled.description()));
    m_indexOfLastCalledNumber = lastCalledIndex.value_or(0);
    m_indexOfSavedLastCalledNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_indexOfLastCalledNumber));

    const velmor::ArchivedObject emails = coder.decodeObjectForKey(kEmailKey);
    if (emails.kind() == velmor::ArchivedObject::Kind::Array) {
        QStringList addresses;
        for (const velmor::ArchivedObject& address : emails.elements()) {
            if (address.isString())
                addresses.append(address.value().string());
            else
                coder.noteSkipped(QStringLiteral("an e-mail address that is no text is left out"));
        }
        m_emailAdresses = addresses;
    } else if (!emails.isNull()) {
        coder.failRecord(QStringLiteral("the e-mail addresses are no array"));
        return false;
    }

    // The lines are stored by position ("0", "1", ..., "10"): numeric order, not text order.
    const velmor::ArchivedObject lines = coder.decodeObjectForKey(kLinesKey);
    if (lines.kind() == velmor::ArchivedObject::Kind::Dictionary) {
        struct Positioned {
            std::uint64_t position;
            QString key;
            std::shared_ptr<RemoteTelephonyService> line;
        };
        QList<Positioned> positioned;
        for (const auto& [key, value] : lines.entries()) {
            auto line = value.objectAs<RemoteTelephonyService>();
            if (!line) {
                coder.noteSkipped(QStringLiteral("line \"%1\" is no line record; left out").arg(key));
                continue;
            }
            bool isNumber = false;
            const std::uint64_t position = key.toULongLong(&isNumber);
            positioned.append({isNumber ? position : std::numeric_limits<std::uint64_t>::max(), key, std::move(line)});
        }
        std::stable_sort(positioned.begin(), positioned.end(), [](const Positioned& a, const Positioned& b) {
            return a.position != b.position ? a.position < b.position : a.key < b.key;
        });
        for (const Positioned& p : positioned)
            m_remoteServices.append(p.line);
    } else if (!lines.isNull()) {
        coder.failRecord(QStringLiteral("the lines are no dictionary"));
        return false;
    }

    if (const std::shared_ptr<PhoneNumber> selected = numberAtIndex(m_indexOfSelectedNumber))
        selectPhoneNumber(selected);
    m_uniqueClientID = QStringLiteral("unarchived");
    return true;
}

const QByteArray& Contact::photoArchiveData() const
{
    if (m_photoArchiveData.isEmpty()) {
        const QImage picture = m_photo.isNull() && !m_photoData.isEmpty() ? contactPhotoFromData(m_photoData) : m_photo;
        if (!picture.isNull())
            m_photoArchiveData = pngData(picture);
    }
    return m_photoArchiveData;
}

void Contact::encodeWithCoder(velmor::KeyedArchiver& coder) const
{
    coder.encodeBool(true, kUsesKeyedCoding);
    coder.encodeString(m_name, kNameKey);
    coder.encodeString(m_organisation, kOrganisationKey);
    coder.encodeString(m_userInput, kUserInputKey);
    coder.encodeString(m_uid, kUidKey);
    coder.encodeInt32(m_sourceType, kSourceKey);
    const QByteArray& photoData = photoArchiveData();
    coder.encodeObject(photoData.isEmpty() ? velmor::ArchiveItem() : velmor::ArchiveItem::data(photoData), kPhotoKey);
    coder.encodeInt32(cappedIndex(m_indexOfSelectedNumber), kSelectedIndexKey);
    coder.encodeInt32(cappedIndex(m_indexOfLastCalledNumber), kLastCalledIndexKey);
    coder.encodeObject(m_emailAdresses ? velmor::ArchiveItem::stringArray(*m_emailAdresses) : velmor::ArchiveItem(), kEmailKey);
    QList<std::pair<QString, velmor::ArchiveItem>> lines;
    lines.reserve(m_remoteServices.size());
    for (qsizetype i = 0; i < m_remoteServices.size(); ++i)
        lines.append({QString::number(i), velmor::ArchiveItem::object(m_remoteServices.at(i).get())});
    coder.encodeObject(velmor::ArchiveItem::dictionary(std::move(lines)), kLinesKey);
}
