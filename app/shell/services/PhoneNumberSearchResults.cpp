/*
 * Announces a finished number search on the default centre. The object is this instance itself,
 * not a copy, so it must outlive the post; the dictionary repeats just the call and the number.
 */
#include "shell/services/ContactSearchService.h"

#include "core/notification_center.h"

void PhoneNumberSearchResults::post() const
{
    velmor::NotificationCenter::defaultCenter().post(kPhoneNumberSearchResultsAvailableNotification, this,
                                                     velmor::Dictionary{
                                                         {QStringLiteral("callID"), velmor::Value(callID)},
                                                         {QStringLiteral("phoneNumber"), velmor::Value(phoneNumber)},
                                                     });
}
