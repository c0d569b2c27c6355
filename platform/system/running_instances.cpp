/*
 * Turns a bundle identifier into a session bus name by cleaning each dot-separated element on its
 * own, and hands out the session bus implementation behind the abstract interface.
 */
#include "system/running_instances.h"

#include "system/session_bus_instances.h"

#include <QStringList>

namespace velmor {

RunningInstances::~RunningInstances() = default;

QString RunningInstances::busNameForIdentifier(const QString& bundleIdentifier)
{
    QStringList elements;
    // Skipping empty parts gives every element at least one character, which front() below needs:
    // "a..3d" becomes "a._3d".
    for (const QString& part : bundleIdentifier.split(u'.', Qt::SkipEmptyParts)) {
        QString element;
        for (const QChar c : part) {
            const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
            element.append(allowed ? c : QChar(u'_'));
        }
        if (element.front().isDigit())
            element.prepend(u'_');
        elements.append(element);
    }
    // Must precede the one-element check: an empty identifier becomes "_" here, then "app._".
    if (elements.isEmpty())
        elements.append(QStringLiteral("_"));
    if (elements.size() == 1)
        elements.prepend(QStringLiteral("app"));
    // A bus name holds at most 255 characters.
    return elements.join(u'.').left(255);
}

std::unique_ptr<RunningInstances> RunningInstances::createSessionBus()
{
    return std::make_unique<SessionBusInstances>();
}

} // namespace velmor
