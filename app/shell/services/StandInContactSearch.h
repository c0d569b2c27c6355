#pragma once

// Stand-in for the contact search until its subsystem is hooked up: it has no sources and
// finds nobody, so every search announces an empty result at once.

#include "shell/services/ContactSearchService.h"

class StandInContactSearch final : public ContactSearchService {
public:
    void setupDataSources() override;
    void searchForContactsWithPhoneNumber(const QString& number, const velmor::Value& callID,
                                          const std::shared_ptr<QKTelephonyConnection>& connection) override;

    int setupCount() const { return m_setupCount; }

private:
    int m_setupCount = 0;
};
