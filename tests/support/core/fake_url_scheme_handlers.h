#pragma once

// URL-scheme handlers for the tests, kept in memory.

#include "system/url_scheme_handlers.h"

#include <QMap>
#include <QStringList>

namespace velmor::test {

// Handlers by scheme, defaults by scheme and installed applications, all in memory; it
// notes what it was asked and what it was told.
class FakeURLSchemeHandlers final : public URLSchemeHandlers {
public:
    QList<URLSchemeHandler> handlersForScheme(const QString& scheme) override
    {
        asked.append(scheme);
        QList<URLSchemeHandler> list;
        for (const QString& id : handlers.value(scheme))
            list.append(URLSchemeHandler{id, installed.value(id)});
        return list;
    }
    std::optional<QString> defaultHandlerForScheme(const QString& scheme) override
    {
        return defaults.contains(scheme) ? std::optional(defaults.value(scheme)) : std::nullopt;
    }
    bool setDefaultHandlerForScheme(const QString& scheme, const QString& desktopFileID) override
    {
        defaults.insert(scheme, desktopFileID);
        made.append(scheme + u'=' + desktopFileID);
        return true;
    }
    std::optional<QString> displayNameOfApplication(const QString& desktopFileID) override
    {
        return installed.contains(desktopFileID) ? std::optional(installed.value(desktopFileID)) : std::nullopt;
    }

    QMap<QString, QStringList> handlers; // scheme -> ids that declare it
    QMap<QString, QString> defaults;     // scheme -> id
    QMap<QString, QString> installed{{QStringLiteral("org.velmor.Velmor.desktop"), QStringLiteral("Velmor")}}; // id -> name
    QStringList asked; // schemes whose handlers were asked for
    QStringList made;  // "scheme=id" of each default set
};

} // namespace velmor::test
