#pragma once

// A contact search for the shell's tests: it counts set-ups, has no sources and finds
// nobody, so every search announces an empty result at once.

#include "shell/services/ContactSearchService.h"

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

    int setupCount() const { return m_setupCount; }

private:
    int m_setupCount = 0;
};
