#pragma once

// The Call Handling pane of the preferences window: which application opens links of the
// "call", "callto" and "tel" schemes (one row each), a sentence naming the schemes this
// program handles, the call script with where it lies, the number format that call
// scripts receive, and a button that shows a test caller card.
//
// A handler chosen in a row takes effect at once. Filling the rows may change the
// desktop's defaults: the program makes itself the handler of its own scheme always, and
// of "call", "callto" or "tel" when that scheme has no default or the program is its only
// handler. The user default DebugURISchemeHandlers (bits 1, 2, 4 for call, callto, tel)
// hides a row and leaves its scheme alone. The call script (ActiveCallScript) and the
// number format (PhoneNumberFormatForCallScripts) are written only by applyOnClose().
//
// Ownership: the pane owns its view until a window takes it (view() hands it out; the
// widget then belongs to whatever it is added to). Main thread only.

#include "preferences/export.h"

#include "system/url_scheme_handlers.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class VELMOR_PREFERENCES_EXPORT CallHandlingPane : public QObject {
    Q_OBJECT
public:
    struct Environment {                       // what the pane reaches outside itself
        std::shared_ptr<velmor::URLSchemeHandlers> urlSchemeHandlers;
        QString ownDesktopFileID;              // the program's own .desktop id
        std::function<void()> showTestCallerCard;  // the caller card test button
    };
    CallHandlingPane(QStringList scriptFiles, Environment environment, QObject* parent = nullptr);
    ~CallHandlingPane() override;

    QWidget* view();          // the pane, loaded from CallHandlingPane.ui; the window owns it once added
    void refresh();           // before the window shows and when the application becomes active
    void applyOnClose();      // writes the call script and its number format

private:
    QStringList m_scriptFiles;
    Environment m_environment;
};
