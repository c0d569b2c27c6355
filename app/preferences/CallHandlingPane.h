#pragma once

// The Call Handling pane of the preferences window: which application opens links of the
// "call", "callto" and "tel" schemes (one row each), a sentence naming the schemes this
// program handles, the call script with where it lies, the number format that call
// scripts receive, and a button that shows a test caller card.
//
// A handler chosen in a row takes effect at once. Filling the rows may change the
// desktop's defaults, but only where the program's own desktop entry is installed (run
// from a build, it changes nothing): the program makes itself the handler of its own
// scheme always, and of "call", "callto" or "tel" when no installed application opens that
// scheme or the program is its only handler. The installed applications are read once per
// filling of the rows. The user default DebugURISchemeHandlers (bits 1, 2, 4 for call, callto, tel)
// hides a row and leaves its scheme alone. The call script (ActiveCallScript) and the
// number format (PhoneNumberFormatForCallScripts) are written only by applyOnClose().
//
// Ownership: the pane owns its view until a window takes it (view() hands it out; the
// widget then belongs to whatever it is added to). Main thread only.

#include "preferences/export.h"

#include "system/url_scheme_handlers.h"
#include "ui/outlets.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class VELMOR_PREFERENCES_EXPORT CallHandlingPane : public QObject, public velmor::OutletOwner {
    Q_OBJECT
public:
    struct Environment { // what the pane reaches outside itself
        std::shared_ptr<velmor::URLSchemeHandlers> urlSchemeHandlers;
        QString ownDesktopFileID;                 // the program's own .desktop id
        QStringList formerDesktopFileIDs;         // ids it had before, still taken for its own
        std::function<void()> showTestCallerCard; // the caller card test button
        QString interfaceFilePath;                // empty: CallHandlingPane.ui of the main bundle's resources
    };
    CallHandlingPane(QStringList scriptFiles, Environment environment, QObject* parent = nullptr);
    ~CallHandlingPane() override;

    QWidget* view();     // the pane, loaded from CallHandlingPane.ui; the window owns it once added
    void refresh();      // before the window shows and when the application becomes active
    void applyOnClose(); // writes the call script and its number format

    // Takes a new list of call scripts (bare names of built-in scripts, full paths of the
    // others); a loaded popup is rebuilt at once with the chosen script kept where the
    // list still has it.
    void setScriptFiles(const QStringList& scriptFiles);
    const QStringList& scriptFiles() const { return m_scriptFiles; }

    // The pane's height as its interface file makes it; the rows that show no handlers
    // take 26 each off the height the pane has now.
    double callHandlingPreferencesViewOriginalHeight() const { return m_callHandlingPreferencesViewOriginalHeight; }

    // The applications that open a scheme, as the rows show them.
    struct HandlerDictionary {
        QStringList handlerIdentifiers;  // desktop file ids
        QStringList handlerDisplayNames; // at the same indices
        QString defaultHandlerIdentifier;
    };
    // Desktop file ids that name an installed application, with those names.
    struct HandlerInfo {
        QStringList identifiers;
        QStringList displayNames;
    };

    // The display name of an installed application; an empty or missing id comes back
    // as it came.
    std::optional<QString> displayNameOfApplicationWithBundleIdentifier(const std::optional<QString>& identifier) const;
    HandlerInfo uriHandlerInfoDictForBundleIdentifiers(const QStringList& identifiers) const;
    // The handlers of "call", "callto", "tel" or the program's own scheme; may make this
    // program the scheme's default (see the class comment). std::nullopt for the own
    // scheme, for any other scheme and when no handler is installed.
    std::optional<HandlerDictionary> getHandlersOfURIScheme(const QString& scheme);
    // Refills the three rows, lays them out and writes the sentence.
    void updateURISchemeHandlerGUI();

private:
    struct Row;
    // Whether `identifier` names this program, under its id or a former one.
    bool isOwnIdentifier(const QString& identifier, Qt::CaseSensitivity cs) const;
    std::array<Row, 3> rows();

    bool loadView();
    void recordLayout();
    void fillCallScriptPopup(const std::optional<QString>& selectedScript);
    void selectNumberFormat();
    void scriptFilePopupChanged();
    void testGhostWindowAction();
    void toggleURIHandlerSelectionMenu(QComboBox* popup);
    void layOutRows(const bool showsNoHandlers[3]);
    // Places `control` at `yPos` (distance of its bottom edge from the pane's bottom).
    void placeControl(QWidget* control, double yPos) const;

    QStringList m_scriptFiles;
    Environment m_environment;

    velmor::WindowOutlet<QWidget> m_callHandlingPreferencesView{this, QStringLiteral("callHandlingPreferencesView")};
    double m_callHandlingPreferencesViewOriginalHeight = 0;
    velmor::WindowOutlet<QComboBox> m_callScriptPopup{this, QStringLiteral("callScriptPopup")};
    velmor::WindowOutlet<QLineEdit> m_callScriptPathField{this, QStringLiteral("callScriptPathField")};
    velmor::WindowOutlet<QComboBox> m_callScriptNumberTypePopup{this, QStringLiteral("callScriptNumberTypePopup")};
    velmor::WindowOutlet<QLabel> m_uriTypeDescriptionText{this, QStringLiteral("uriTypeDescriptionText")};

    // The rows of "call", "callto" and "tel". Vertical positions are measured from the
    // pane's bottom edge to the control's, so a shorter pane keeps what lies below the rows.
    velmor::WindowOutlet<QLabel> m_standardCallApplicationTextField{this, QStringLiteral("standardCallApplicationTextField")};
    double m_standardCallApplicationTextFieldOriginalYPos = 0;
    velmor::WindowOutlet<QComboBox> m_standardCallApplicationPopup{this, QStringLiteral("standardCallApplicationPopup")};
    double m_standardCallApplicationPopupOriginalYPos = 0;
    std::optional<HandlerDictionary> m_callURIHandlersDict;

    velmor::WindowOutlet<QLabel> m_standardCalltoApplicationTextField{this, QStringLiteral("standardCalltoApplicationTextField")};
    double m_standardCalltoApplicationTextFieldOriginalYPos = 0;
    velmor::WindowOutlet<QComboBox> m_standardCalltoApplicationPopup{this, QStringLiteral("standardCalltoApplicationPopup")};
    double m_standardCalltoApplicationPopupOriginalYPos = 0;
    std::optional<HandlerDictionary> m_calltoURIHandlersDict;

    velmor::WindowOutlet<QLabel> m_standardTelApplicationTextField{this, QStringLiteral("standardTelApplicationTextField")};
    double m_standardTelApplicationTextFieldOriginalYPos = 0;
    velmor::WindowOutlet<QComboBox> m_standardTelApplicationPopup{this, QStringLiteral("standardTelApplicationPopup")};
    double m_standardTelApplicationPopupOriginalYPos = 0;
    std::optional<HandlerDictionary> m_telURIHandlersDict;

    velmor::WindowOutlet<QPushButton> m_testGhostWindowButton{this, QStringLiteral("testGhostWindowButton")};

    // The pane's other controls, where the interface file puts them (same measure).
    QHash<QWidget*, double> m_otherControlsOriginalYPos;
};
