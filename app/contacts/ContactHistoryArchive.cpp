#include "contacts/ContactHistoryArchive.h"

velmor::KeyedUnarchiver::DecodeFunctions contactArchiveClasses()
{
    return {
        {QStringLiteral("Contact"), &Contact::decodeFromArchive},
        {QStringLiteral("RemoteTelephonyService"), &RemoteTelephonyService::decodeFromArchive},
        {QStringLiteral("PhoneNumber"), &PhoneNumber::decodeFromArchive},
    };
}

QByteArray archiveContacts(const QList<std::shared_ptr<Contact>>& contacts, QString* error)
{
    QList<velmor::ArchiveItem> items;
    items.reserve(contacts.size());
    for (const auto& contact : contacts)
        items.append(velmor::ArchiveItem::object(contact.get()));
    return velmor::KeyedArchiver::archivedDataWithRootObject(velmor::ArchiveItem::array(std::move(items)), error);
}

QList<std::shared_ptr<Contact>> unarchiveContacts(const QByteArray& data, QString* error)
{
    QList<std::shared_ptr<Contact>> contacts;
    const std::optional<velmor::ArchivedObject> root =
        velmor::KeyedUnarchiver::unarchivedRootObject(data, contactArchiveClasses(), error);
    if (!root)
        return contacts;
    if (root->kind() != velmor::ArchivedObject::Kind::Array) {
        if (error)
            *error = QStringLiteral("the archive's root is no array of contacts");
        return contacts;
    }
    for (const velmor::ArchivedObject& element : root->elements()) {
        if (auto contact = element.objectAs<Contact>())
            contacts.append(std::move(contact));
    }
    return contacts;
}
