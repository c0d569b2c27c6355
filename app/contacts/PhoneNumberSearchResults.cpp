/*
 * Announces a phone-number search's answer through the default notification center. The call
 * identifier and number travel in userInfo, the connection separately in userObjects, where the
 * key is missing when there is no connection.
 */
#include "contacts/contact_search_notifications.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/notification_center.h"

void PhoneNumberSearchResults::post() const
{
    velmor::Notification notification;
    notification.name = kPhoneNumberSearchResultsAvailableNotification;
    notification.object = this;
    notification.userInfo.insert(QStringLiteral("callID"), callID);
    notification.userInfo.insert(QStringLiteral("phoneNumber"), phoneNumber);
    if (connection)
        notification.userObjects.insert(QStringLiteral("connection"), connection);
    velmor::NotificationCenter::defaultCenter().post(notification);
}
