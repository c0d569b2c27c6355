/*
 * Answers each non-empty number at once with a result that has no contacts filled in, posted
 * before the search call returns.
 */
#include "shell/services/StandInContactSearch.h"

void StandInContactSearch::setupDataSources()
{
    ++m_setupCount;
}

void StandInContactSearch::searchForContactsWithPhoneNumber(const QString& number, const velmor::Value& callID,
                                                            const std::shared_ptr<QKTelephonyConnection>& connection)
{
    if (number.isEmpty())
        return;
    PhoneNumberSearchResults results;
    results.callID = callID.stringValue().value_or(QString());
    results.connection = connection;
    results.phoneNumber = number;
    // The results live on this stack frame, so observers must not keep the pointer.
    results.post();
}
