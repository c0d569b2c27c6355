/*
 * Puts one line per connection into the text buffer of its state, then joins the buffers that are
 * not empty into the summary. The first matching test decides the group, so each connection
 * appears once. Nothing is kept between calls.
 */
#include "connections/ConnectionStatusSummary.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "foundation/string_extensions.h"

#include "core/format.h"

#include <QStringList>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

using QKFoundation::localizedString;

namespace {

// The values are indexes into the array of group texts, and their order is the order of the groups
// in the summary. GroupCount has to stay last, because it sizes that array.
enum Group { Connected, Connecting, NotConnected, Inactive, GroupCount };

} // namespace

ConnectionStatusSummary summarizeConnections(const QList<std::shared_ptr<QKTelephonyConnection>>& connections)
{
    ConnectionStatusSummary summary;
    // Without connections the summary still has a text, and anyConnected keeps its default of
    // false.
    if (connections.isEmpty()) {
        summary.text = localizedString(u"Status: No connections"_s, u"No telephone connections have been configured."_s);
        return summary;
    }

    const QString connectedText = localizedString(u"Status: Connection connected"_s, u"is connected."_s);
    const QString connectingText = localizedString(u"Status: Connection connecting"_s, u"is connecting."_s);
    const QString notConnectedText = localizedString(u"Status: Connection not connected"_s, u"is not connected."_s);
    const QString missingOneText = localizedString(u"Status: Connection cannot connect. Missing mandatory connection setting:"_s,
                                                   u"cannot connect. Missing mandatory connection setting:"_s);
    const QString missingSomeText = localizedString(u"Status: Connection cannot connect. Missing mandatory connection settings:"_s,
                                                    u"cannot connect. Missing mandatory connection settings:"_s);
    const QString inactiveText = localizedString(u"Status: Connection inactive"_s, u"has been deactivated in the settings."_s);

    std::array<QString, GroupCount> groups;
    for (const std::shared_ptr<QKTelephonyConnection>& connection : connections) {
        const std::optional<QString> name = connection->name();
        // The line break goes in front of a line, not after it, so no group ends with one: lines A
        // and B become "A\nB".
        auto append = [&](Group group, const QString& line) {
            const QString lineBreak = groups[group].isEmpty() ? QString() : u"\n"_s;
            groups[group] += velmor::format(u"%@%@", lineBreak, line);
        };

        // Activity is tested first: a deactivated connection is listed as inactive even if it
        // still reports a link, and it does not set anyConnected.
        if (!connection->isActive()) {
            append(Inactive, velmor::format(u"%@: %@", name, inactiveText));
        } else if (connection->isConnected()) {
            const QString information = connection->optionalConnectionStatusInformation();
            // Information "x" gives "Office: is connected.   (x)"; empty information leaves out
            // the blanks and the parentheses too.
            const QString extra = information.isEmpty() ? QString() : velmor::format(u"   (%@)", information);
            append(Connected, velmor::format(u"%@: %@%@", name, connectedText, extra));
            summary.anyConnected = true;
        } else if (connection->isConnecting()) {
            append(Connecting, velmor::format(u"%@: %@", name, connectingText));
        } else {
            // No answer and an empty list are treated alike, as plainly not connected. Missing
            // settings are asked for only here, so a connection that is connecting is not reported
            // as lacking any.
            QStringList missing = connection->missingMandatoryConnectionSettings().value_or(QStringList());
            if (missing.isEmpty()) {
                append(NotConnected, velmor::format(u"%@: %@", name, notConnectedText));
            } else if (missing.size() == 1) {
                append(NotConnected, velmor::format(u"%@: %@ %@", name, missingOneText, missing.first()));
            } else {
                // Sorted without regard to case, "user" and "Host" read "Host, user"; the stable
                // sort keeps names that differ only in case in the order given.
                std::stable_sort(missing.begin(), missing.end(),
                                 [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
                const QString joined = missing.join(u", "_s);
                append(NotConnected, velmor::format(u"%@: %@ %@", name, missingSomeText, joined));
            }
        }
    }

    // Empty groups are skipped before the separator is chosen, so with only connected and inactive
    // connections there is one empty line between the two, and none at the start or end.
    for (const QString& group : groups) {
        if (group.isEmpty())
            continue;
        const QString separator = summary.text.isEmpty() ? QString() : u"\n\n"_s;
        summary.text += velmor::format(u"%@%@", separator, group);
    }
    return summary;
}
