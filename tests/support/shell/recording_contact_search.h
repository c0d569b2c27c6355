#pragma once

// A contact search for the shell's tests: it counts set-ups, has no sources and finds
// nobody, so every search announces an empty result at once. Its contacts groups are the
// table `groups` (name to members, in the order given).

#include "shell/services/ContactSearchService.h"

#include <QMap>

class RecordingContactSearch final : public ContactSearchService {
public:
    void setupDataSources() override { ++m_setupCount; }
    void searchForContactsWithPhoneNumber(const QString& number, const velmor::Value& callID,
                                          const std::shared_ptr<QKTelephonyConnection>& connection) override
    {
        if (number.isEmpty())
            return;
        PhoneNumberSearchResults results;
        results.callID = callID.stringValue().value_or(QString());
        results.connection = connection;
        results.phoneNumber = number;
        results.post();
    }

    QList<std::shared_ptr<Contact>> contactsFromGroupWithName(const std::optional<QString>& name) override
    {
        return name ? groups.value(*name) : QList<std::shared_ptr<Contact>>();
    }

    int setupCount() const { return m_setupCount; }
    QMap<QString, QList<std::shared_ptr<Contact>>> groups;

private:
    int m_setupCount = 0;
};
