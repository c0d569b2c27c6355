/*
 * Turns the contact history into archive bytes and back. Writing wraps the contacts in one array
 * as the archive's root; reading expects that array and keeps the elements that decode as
 * contacts. Unreadable elements are noted and passed over, so one bad record does not cost the
 * rest.
 */
#include "contacts/ContactHistoryArchive.h"

// Maps the class names in an archive to their decoders; a contact's numbers and services need
// theirs too.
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
    // The items are built from raw pointers, so `contacts` must keep its objects alive until the
    // archive is written.
    for (const auto& contact : contacts)
        items.append(velmor::ArchiveItem::object(contact.get()));
    return velmor::KeyedArchiver::archivedDataWithRootObject(velmor::ArchiveItem::array(std::move(items)), error);
}

QList<std::shared_ptr<Contact>> unarchiveContacts(const QByteArray& data, QString* error, QStringList* skipped)
{
    QList<std::shared_ptr<Contact>> contacts;
    QStringList leftOut;
    const std::optional<velmor::ArchivedObject> root =
        velmor::KeyedUnarchiver::unarchivedRootObject(data, contactArchiveClasses(), error, &leftOut);
    if (!root)
        return contacts;
    if (root->kind() != velmor::ArchivedObject::Kind::Array) {
        if (error)
            *error = QStringLiteral("the archive's root is no array of contacts");
        return contacts;
    }
    const QList<velmor::ArchivedObject>& elements = root->elements();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (auto contact = elements.at(i).objectAs<Contact>())
            contacts.append(std::move(contact));
        else
            leftOut.append(QStringLiteral("entry %1 of the history is no contact").arg(i));
    }
    // Records that are there but of which none reads back: the file is damaged, not empty.
    if (contacts.isEmpty() && !leftOut.isEmpty()) {
        if (error)
            *error = QStringLiteral("none of its %1 records can be read").arg(leftOut.size());
    }
    // Reached only when the root is an array; the earlier returns leave the caller's list
    // untouched.
    if (skipped)
        *skipped = leftOut;
    return contacts;
}
