/*
 * Shows the rows for the "call", "callto" and "tel" links, and the call script settings, and
 * carries the choices made there to the desktop and the user defaults. The first view() or
 * refresh() loads the widgets, records their positions and fills the rows.
 * updateURISchemeHandlerGUI() is the centre of the link part: it asks the desktop about each
 * scheme, stores the answers in the handler dictionaries, and passes on which rows have none so
 * that the pane can shrink. A choice in a row goes through those stored dictionaries and then
 * fills everything again. The script and number format stay in their popups until applyOnClose().
 */
#include "preferences/CallHandlingPane.h"
#include "connections/settings_keys.h"
#include "preferences/pane_interface_file.h"
#include "preferences/settings_keys.h"
#include "preferences/trace_keys.h"

#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "ui/interface_file.h"

#include "foundation/QKLog.h"
#include "foundation/process_info.h"
#include "foundation/string_extensions.h"

#include "core/bundle.h"
#include "core/declared_settings.h"
#include "core/library_folders.h"
#include "core/user_defaults.h"

#include <QFileInfo>
#include <QPushButton>

using namespace velmor::settings;
using namespace velmor::trace;

namespace {

using velmor::UserDefaults;
using velmor::Value;

// Height one row gives back when it is hidden: two hidden rows make the pane 52 shorter. It has to
// match the row spacing in the interface file, or the remaining rows would overlap or leave gaps.
constexpr double kRowHeight = 26;
// How far a row that shows no handlers is put below the pane, out of sight.
constexpr double kOutOfSight = 1000;

// The string table may name the program's own scheme under this key; ownScheme() falls back to a
// fixed name without it.
const QString kOwnSchemeKey = QStringLiteral("RARirodeURLScheme");

QKLog::Traced trace(const char* method, QLatin1StringView key)
{
    return QKLog::logClass<CallHandlingPane>(method).logAlways(true).forTraceKey(key);
}

QKLog::Gated logAlways(const char* method)
{
    return QKLog::logClass<CallHandlingPane>(method).logAlways(true);
}

// The localized text of `key`; std::nullopt when the string table has none.
std::optional<QString> localizedText(const QString& key)
{
    const QString text = QKFoundation::localizedString(key);
    // A result equal to the key is taken as a missing entry, so a text that happens to be the same
    // as its key counts as missing too.
    if (text == key)
        return std::nullopt;
    return text;
}

QString ownScheme()
{
    return localizedText(kOwnSchemeKey).value_or(QStringLiteral("velmor"));
}

// Turns a dictionary into a value for the trace log; a row without handlers becomes an empty
// value.
Value describe(const std::optional<CallHandlingPane::HandlerDictionary>& dictionary)
{
    if (!dictionary)
        return Value();
    velmor::Array identifiers, names;
    for (const QString& id : dictionary->handlerIdentifiers)
        identifiers.append(Value(id));
    for (const QString& name : dictionary->handlerDisplayNames)
        names.append(Value(name));
    return Value(velmor::Dictionary{{QStringLiteral("handlerIdentifiers"), Value(identifiers)},
                                    {QStringLiteral("handlerDisplayNames"), Value(names)},
                                    {QStringLiteral("defaultHandlerIdentifier"), Value(dictionary->defaultHandlerIdentifier)}});
}

} // namespace

// One scheme's row, bundled so that loops can treat the three alike. The reference members point
// into the pane, so writing through even a const Row changes the pane's own fields, and a Row must
// not outlive the pane.
struct CallHandlingPane::Row {
    QString scheme;
    // Compared with the popup's "tag" property to find the row that a choice belongs to.
    int tag;
    // The bit of DebugURISchemeHandlers that hides this row; a value of 5 hides "call" (1) and
    // "tel" (4).
    std::int64_t debugBit;
    QLatin1StringView dictionaryName;
    velmor::WindowOutlet<QLabel>& textField;
    double& textFieldOriginalYPos;
    velmor::WindowOutlet<QComboBox>& popup;
    double& popupOriginalYPos;
    std::optional<HandlerDictionary>& handlers;
};

// Built anew at each call, which is cheap because the state lives in the pane's members. The order
// matters: layOutRows() takes later entries to lie below earlier ones, and the flags it receives
// use the same indices.
std::array<CallHandlingPane::Row, 3> CallHandlingPane::rows()
{
    return {{
        {QStringLiteral("call"), 1, 1, QLatin1StringView("callURIHandlersDict"), m_standardCallApplicationTextField,
         m_standardCallApplicationTextFieldOriginalYPos, m_standardCallApplicationPopup, m_standardCallApplicationPopupOriginalYPos,
         m_callURIHandlersDict},
        {QStringLiteral("callto"), 2, 2, QLatin1StringView("calltoURIHandlersDict"), m_standardCalltoApplicationTextField,
         m_standardCalltoApplicationTextFieldOriginalYPos, m_standardCalltoApplicationPopup, m_standardCalltoApplicationPopupOriginalYPos,
         m_calltoURIHandlersDict},
        {QStringLiteral("tel"), 3, 4, QLatin1StringView("telURIHandlersDict"), m_standardTelApplicationTextField,
         m_standardTelApplicationTextFieldOriginalYPos, m_standardTelApplicationPopup, m_standardTelApplicationPopupOriginalYPos,
         m_telURIHandlersDict},
    }};
}

CallHandlingPane::CallHandlingPane(QStringList scriptFiles, Environment environment, QObject* parent)
    : QObject(parent),
      m_scriptFiles(std::move(scriptFiles)),
      m_environment(std::move(environment))
{}

CallHandlingPane::~CallHandlingPane()
{
    // Once a window has taken the view it is the window's to delete.
    if (m_callHandlingPreferencesView && !m_callHandlingPreferencesView->parent())
        delete m_callHandlingPreferencesView.get();
}

// The first call loads the pane, which also fills the rows and so may already change the desktop's
// default handlers. Null if the interface file cannot be loaded; the next call then tries again.
QWidget* CallHandlingPane::view()
{
    if (!m_callHandlingPreferencesView && !loadView())
        return nullptr;
    return m_callHandlingPreferencesView;
}

bool CallHandlingPane::loadView()
{
    std::unique_ptr<QWidget> root = loadPaneInterfaceFile(QStringLiteral("CallHandlingPane"), m_environment.interfaceFilePath,
                                                          declaredOutlets(), QStringLiteral("Call Handling"));
    if (!root)
        return false;
    // The pane owns its view until a window takes it (see the destructor).
    setOutlets(root.release());

    // The number formats' tags, which a .ui file cannot give its items.
    const QStringList tags = m_callScriptNumberTypePopup->property("itemTags").toString().split(u' ', Qt::SkipEmptyParts);
    // Items without a matching tag get 0, since value() yields an empty string past the end of the
    // list. The data is stored as qlonglong, the type selectNumberFormat() searches with.
    for (int i = 0; i < m_callScriptNumberTypePopup->count(); ++i)
        m_callScriptNumberTypePopup->setItemData(i, QVariant::fromValue<qlonglong>(tags.value(i).toLongLong()));

    // Must run before the rows are filled for the first time: filling shrinks the pane and moves
    // controls, and the positions recorded here have to be those of the interface file.
    recordLayout();
    for (const Row& row : rows()) {
        QComboBox* popup = row.popup;
        // activated() is sent only for a choice by the user, not for changes made in code, so
        // refilling a popup does not set a default handler again.
        connect(popup, &QComboBox::activated, this, [this, popup] { toggleURIHandlerSelectionMenu(popup); });
    }
    connect(m_callScriptPopup, &QComboBox::activated, this, [this] { scriptFilePopupChanged(); });
    connect(m_testGhostWindowButton, &QPushButton::clicked, this, [this] { testGhostWindowAction(); });
    updateURISchemeHandlerGUI();
    return true;
}

void CallHandlingPane::recordLayout()
{
    QWidget* pane = m_callHandlingPreferencesView;
    m_callHandlingPreferencesViewOriginalHeight = pane->height();
    // Distance from the pane's bottom edge to the control's bottom edge. In a pane 300 high, a
    // control at y 40 with height 20 gets 300 - 60 = 240.
    const auto yPos = [pane](const QWidget* control) {
        return double(pane->height() - (control->geometry().y() + control->geometry().height()));
    };
    for (const Row& row : rows()) {
        row.textFieldOriginalYPos = yPos(row.textField);
        row.popupOriginalYPos = yPos(row.popup);
    }
    const auto children = pane->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        // The rows' controls are left out because layOutRows() shifts them separately; the others
        // keep their distance from the bottom.
        bool inRow = false;
        for (const Row& row : rows())
            inRow = inRow || child == row.textField || child == row.popup;
        if (!inRow)
            m_otherControlsOriginalYPos.insert(child, yPos(child));
    }
    pane->setFixedSize(pane->size());
}

// Loads the pane if needed, then shows the stored settings again; a script or format chosen but
// not yet written by applyOnClose() gives way to the stored one.
void CallHandlingPane::refresh()
{
    if (!view())
        return;
    fillCallScriptPopup(UserDefaults::standard().stringForKey(ActiveCallScript));
    selectNumberFormat();
    updateURISchemeHandlerGUI();
}

void CallHandlingPane::setScriptFiles(const QStringList& scriptFiles)
{
    // The chosen script is remembered by its entry, not its index, and read before the list is
    // replaced, because the index refers to the old list. Popup item 0 is the blank entry, so item
    // 3 stands for script 2. The blank entry leaves this empty and is selected again afterwards.
    std::optional<QString> chosen;
    const int index = m_callScriptPopup ? m_callScriptPopup->currentIndex() : -1;
    if (index >= 1 && index - 1 < m_scriptFiles.size())
        chosen = m_scriptFiles[index - 1];
    m_scriptFiles = scriptFiles;
    if (m_callHandlingPreferencesView)
        fillCallScriptPopup(chosen);
}

void CallHandlingPane::applyOnClose()
{
    if (!m_callHandlingPreferencesView)
        return;
    UserDefaults& defaults = UserDefaults::standard();
    // The blank entry removes the setting. With an empty script list the popup has no items and
    // the index is -1, so the stored script is left as it is.
    const int script = m_callScriptPopup->currentIndex();
    if (script == 0)
        defaults.removeObject(ActiveCallScript);
    else if (script >= 1 && script - 1 < m_scriptFiles.size())
        defaults.setObject(ActiveCallScript, Value(m_scriptFiles[script - 1]));
    const int format = m_callScriptNumberTypePopup->currentIndex();
    // No selection means the stored format matched no item; it is then kept rather than
    // overwritten.
    if (format >= 0)
        defaults.setObject(PhoneNumberFormatForCallScripts,
                           Value(static_cast<std::int64_t>(m_callScriptNumberTypePopup->itemData(format).toLongLong())));
}

// ---- URL-scheme handlers

std::optional<QString> CallHandlingPane::displayNameOfApplicationWithBundleIdentifier(const std::optional<QString>& identifier) const
{
    if (!identifier || identifier->isEmpty())
        return identifier;
    if (!m_environment.urlSchemeHandlers)
        return std::nullopt;
    const std::optional<QString> name = m_environment.urlSchemeHandlers->displayNameOfApplication(*identifier);
    trace("displayNameOfApplicationWithBundleIdentifier", TraceURLHandling)
        .logUsingFormat(u"anIdentifier=%@, displayNameOfApplication=%@", *identifier, name);
    return name;
}

// Drops identifiers for which the name lookup gives nothing. Both lists are appended to together,
// so an index in one fits the other; the popup shows the names and a choice is turned back into an
// identifier by that index.
CallHandlingPane::HandlerInfo CallHandlingPane::uriHandlerInfoDictForBundleIdentifiers(const QStringList& identifiers) const
{
    HandlerInfo info;
    for (const QString& identifier : identifiers) {
        if (const std::optional<QString> name = displayNameOfApplicationWithBundleIdentifier(identifier)) {
            info.identifiers.append(identifier);
            info.displayNames.append(*name);
        }
    }
    return info;
}

// Collects the scheme's handlers and default, adds the program if it is not among them, and
// filters the result by display name. Along the way it may make the program the default, so it is
// more than a query.
std::optional<CallHandlingPane::HandlerDictionary> CallHandlingPane::getHandlersOfURIScheme(const QString& scheme)
{
    trace("getHandlersOfURIScheme", TraceURLHandling).logUsingFormat(u"anURIScheme=%@", scheme);
    const QString own = ownScheme();
    if (scheme != QLatin1String("call") && scheme != QLatin1String("callto") && scheme != QLatin1String("tel") && scheme != own) {
        logAlways("getHandlersOfURIScheme").logWithFormat(u" unknown URI scheme \"%@\"", scheme);
        return std::nullopt;
    }
    if (!m_environment.urlSchemeHandlers)
        return std::nullopt; // nothing to ask: the rows show no handlers
    velmor::URLSchemeHandlers& handlers = *m_environment.urlSchemeHandlers;
    QStringList identifiers;
    for (const velmor::URLSchemeHandler& handler : handlers.handlersForScheme(scheme))
        identifiers.append(handler.desktopFileID);
    trace("getHandlersOfURIScheme", TraceURLHandling)
        .logUsingFormat(u"identifiersOfURISchemeHandlers=%@", identifiers.join(QStringLiteral(", ")));
    std::optional<QString> defaultHandler = handlers.defaultHandlerForScheme(scheme);
    trace("getHandlersOfURIScheme", TraceURLHandling).logUsingFormat(u"identifierOfDefaultURISchemeHandler=%@", defaultHandler);
    const QString& me = m_environment.ownDesktopFileID;
    // Run from a build the program has no entry the desktop could start: naming it the
    // default would only take the links from the handler the user has.
    const bool installed = !me.isEmpty() && handlers.displayNameOfApplication(me).has_value();
    // Also updates the local default, so the dictionary returned below already shows the program
    // as the default.
    const auto makeMeTheDefault = [&] {
        if (!installed)
            return;
        trace("getHandlersOfURIScheme", TraceURLHandling)
            .logUsingFormat(u"LSSetDefaultHandlerForURLScheme((CFStringRef)%@, (CFStringRef)%@)", scheme, me);
        handlers.setDefaultHandlerForScheme(scheme, me);
        defaultHandler = me;
    };

    // The own scheme has no row, so only the default is checked. A default under one of the
    // program's former ids counts as its own and is left alone.
    if (scheme == own) {
        if (!defaultHandler || !isOwnIdentifier(*defaultHandler, Qt::CaseSensitive))
            makeMeTheDefault();
        return std::nullopt;
    }
    bool listed = false;
    for (const QString& identifier : std::as_const(identifiers))
        listed = listed || isOwnIdentifier(identifier, Qt::CaseSensitive);
    if (!listed) {
        trace("getHandlersOfURIScheme", TraceURLHandling)
            .logUsingFormat(u"%@ is not registered as a handler for %@, so it will be added", me, scheme);
        // Offers the program as a choice even where the desktop does not list it. Without an
        // installed entry the name lookup finds nothing for its id, and the filtering below drops
        // it again.
        identifiers.append(me);
    }
    const HandlerInfo info = uriHandlerInfoDictForBundleIdentifiers(identifiers);
    if (info.identifiers.isEmpty())
        return std::nullopt;
    // With the program's entry installed, one identifier is the program's own.
    if (info.identifiers.size() == 1 || !defaultHandler)
        makeMeTheDefault();
    // A default may be absent, or may not be among the identifiers; the popup then shows no
    // selection.
    return HandlerDictionary{info.identifiers, info.displayNames, defaultHandler.value_or(QString())};
}

bool CallHandlingPane::isOwnIdentifier(const QString& identifier, Qt::CaseSensitivity cs) const
{
    // The check for an empty own id keeps a missing default, passed as an empty string, from
    // matching it.
    if (!m_environment.ownDesktopFileID.isEmpty() && identifier.compare(m_environment.ownDesktopFileID, cs) == 0)
        return true;
    for (const QString& former : m_environment.formerDesktopFileIDs)
        if (identifier.compare(former, cs) == 0)
            return true;
    return false;
}

// Each row goes through the same steps: forget the old handlers, ask for the new ones, fill the
// popup, and note whether the row is to be hidden. The layout comes after the loop because a row's
// position depends on the rows below it.
void CallHandlingPane::updateURISchemeHandlerGUI()
{
    if (!m_callHandlingPreferencesView)
        return;
    const std::int64_t mask = UserDefaults::standard().integerForKey(DebugURISchemeHandlers);
    if (m_environment.urlSchemeHandlers)
        m_environment.urlSchemeHandlers->reloadApplications(); // read once for the whole filling
    bool showsNoHandlers[3] = {false, false, false};
    QStringList handledSchemes;
    int index = 0;
    for (const Row& row : rows()) {
        // Cleared before the mask is checked, so a row hidden by the mask keeps no handlers from
        // an earlier filling.
        row.handlers.reset();
        if (mask & row.debugBit) {
            showsNoHandlers[index++] = true;
            trace("updateURISchemeHandlerGUI", TraceGUILayout)
                .logUsingFormat(u"%@ = %@ (because of defaults value %@ = %ld)", row.dictionaryName, Value(),
                                QString(DebugURISchemeHandlers), mask);
            continue;
        }
        row.handlers = getHandlersOfURIScheme(row.scheme);
        trace("updateURISchemeHandlerGUI", TraceURLHandling).logUsingFormat(u"%@ = %@", row.dictionaryName, describe(row.handlers));
        // Letter case is ignored here, unlike in the checks that decide whether to change a
        // default; this one only affects the sentence.
        if (row.handlers && isOwnIdentifier(row.handlers->defaultHandlerIdentifier, Qt::CaseInsensitive))
            handledSchemes.append(row.scheme + u':');
        row.popup->clear();
        if (row.handlers) {
            row.popup->addItems(row.handlers->handlerDisplayNames);
            const std::optional<QString> selected = displayNameOfApplicationWithBundleIdentifier(row.handlers->defaultHandlerIdentifier);
            row.popup->setCurrentIndex(selected ? int(row.handlers->handlerDisplayNames.indexOf(*selected)) : -1);
        }
        showsNoHandlers[index++] = !row.handlers;
    }

    // Called for its effect on the desktop's default; the result is empty for the own scheme.
    if (localizedText(kOwnSchemeKey))
        getHandlersOfURIScheme(ownScheme());
    else
        logAlways("updateURISchemeHandlerGUI").log(QStringLiteral("RARirodeURLScheme is not known."));

    layOutRows(showsNoHandlers);

    QString list = handledSchemes.join(QStringLiteral(", "));
    if (!list.isEmpty())
        list += QStringLiteral(", ");
    // The own scheme always comes last: with "call" and "tel" handled and the fallback name, the
    // list reads "call:, tel:, velmor:". The singular sentence is used when it stands alone.
    list += ownScheme() + u':';
    const QString key = handledSchemes.isEmpty() ? QStringLiteral("call handling preferences: supported URI type")
                                                 : QStringLiteral("call handling preferences: supported URI types");
    m_uriTypeDescriptionText->setText(velmor::format(localizedText(key).value_or(QString()), QKFoundation::shortApplicationName(), list));
    m_uriTypeDescriptionText->update();

    // A widget without a parent is its own window(), so the frame is logged only once the pane
    // sits in a window.
    if (QWidget* window = m_callHandlingPreferencesView->window(); window != m_callHandlingPreferencesView)
        trace("updateURISchemeHandlerGUI", TraceGUILayout)
            .logUsingFormat(u"window frame = %d, %d, %d, %d", window->x(), window->y(), window->width(), window->height());
}

// Closes the gaps of hidden rows. If only "callto" is hidden, the pane loses 26; "call" has one
// hidden row below it and is shifted by 26, so its top stays where it was; "tel" is not shifted
// and moves up by 26 with the bottom edge.
void CallHandlingPane::layOutRows(const bool showsNoHandlers[3])
{
    int hidden = 0;
    for (int i = 0; i < 3; ++i)
        hidden += showsNoHandlers[i] ? 1 : 0;
    QWidget* pane = m_callHandlingPreferencesView;
    // Computed from the original height, not the current one, so repeated fillings do not shrink
    // the pane further. The size must be set before any control is placed, as placeControl() reads
    // the pane's height.
    const QSize size(pane->width(), int(m_callHandlingPreferencesViewOriginalHeight - kRowHeight * hidden));
    if (pane->size() != size)
        pane->setFixedSize(size);

    int index = 0;
    for (const Row& row : rows()) {
        int hiddenBelow = 0;
        for (int below = index + 1; below < 3; ++below)
            hiddenBelow += showsNoHandlers[below] ? 1 : 0;
        // A hidden row ends up 1000 below its original top whatever the number of hidden rows: the
        // added row heights make up for the shorter pane.
        const double shift = showsNoHandlers[index] ? kOutOfSight + kRowHeight * hidden : kRowHeight * hiddenBelow;
        placeControl(row.textField, row.textFieldOriginalYPos - shift);
        placeControl(row.popup, row.popupOriginalYPos - shift);
        ++index;
    }
    for (auto it = m_otherControlsOriginalYPos.cbegin(); it != m_otherControlsOriginalYPos.cend(); ++it)
        placeControl(it.key(), it.value());
}

void CallHandlingPane::placeControl(QWidget* control, double yPos) const
{
    // Turns the distance from the bottom back into Qt's distance from the top: in a pane 274 high,
    // a control 20 high at 214 gets 274 - 214 - 20 = 40.
    const int top = int(m_callHandlingPreferencesView->height() - yPos - control->height());
    if (control->y() != top)
        control->move(control->x(), top);
}

// Makes the chosen application the scheme's default. The popup is matched to its row by tag, and
// the index is checked against the stored dictionary before use.
void CallHandlingPane::toggleURIHandlerSelectionMenu(QComboBox* popup)
{
    const int tag = popup->property("tag").toInt();
    for (const Row& row : rows()) {
        if (row.tag != tag)
            continue;
        const qsizetype identifiers = row.handlers ? row.handlers->handlerIdentifiers.size() : 0;
        const qsizetype names = row.handlers ? row.handlers->handlerDisplayNames.size() : 0;
        if (identifiers != names) {
            logAlways("toggleURIHandlerSelectionMenu")
                .logWithFormat(u"Menu %@ has %ld identifiers but %ld display names!", row.scheme, identifiers, names);
            return;
        }
        const int selected = popup->currentIndex();
        if (selected < 0 || selected >= identifiers) {
            logAlways("toggleURIHandlerSelectionMenu")
                .logWithFormat(u"Selection index %ld exceeds element count of %@ menu", selected, row.scheme);
            return;
        }
        const QString identifier = row.handlers->handlerIdentifiers[selected];
        trace("toggleURIHandlerSelectionMenu", TraceURLHandling)
            .logUsingFormat(u"LSSetDefaultHandlerForURLScheme((CFStringRef)%@, (CFStringRef)%@)", row.scheme, identifier);
        // The service is present here: a row has handlers only if getHandlersOfURIScheme() could
        // ask it.
        m_environment.urlSchemeHandlers->setDefaultHandlerForScheme(row.scheme, identifier);
        // Reads the desktop's state back, so the selection and the sentence show the default that
        // is now in force.
        updateURISchemeHandlerGUI();
        return;
    }
    logAlways("toggleURIHandlerSelectionMenu").logWithFormat(u"Unknown menu tag %ld", tag);
}

// ---- Call script

void CallHandlingPane::fillCallScriptPopup(const std::optional<QString>& selectedScript)
{
    m_callScriptPathField->clear();
    m_callScriptPopup->clear();
    if (m_scriptFiles.isEmpty()) {
        // The popup is left without items, so its index is -1 and applyOnClose() does not touch
        // the stored script.
        m_callScriptPopup->setEnabled(false);
        return;
    }
    m_callScriptPopup->setEnabled(true);
    // The blank entry stands for no script and shifts each script's item to its list index plus
    // one.
    m_callScriptPopup->addItem(QString());
    for (const QString& entry : std::as_const(m_scriptFiles)) {
        const QString title = QFileInfo(entry).fileName();
        trace("fillCallScriptPopup", TraceAppleScript).logUsingFormat(u"Adding script file '%@' (%@) to menu", entry, title);
        m_callScriptPopup->addItem(title);
    }
    // A script that is missing from the list gives -1 and so selects item 0, the blank entry.
    const qsizetype index = selectedScript ? m_scriptFiles.indexOf(*selectedScript) : -1;
    m_callScriptPopup->setCurrentIndex(int(index + 1));
    // Setting the index in code does not send activated(), so the path field has to be updated by
    // hand.
    scriptFilePopupChanged();
}

void CallHandlingPane::scriptFilePopupChanged()
{
    const int index = m_callScriptPopup->currentIndex();
    if (index < 1 || index - 1 >= m_scriptFiles.size()) {
        m_callScriptPathField->clear();
        return;
    }
    const QString& entry = m_scriptFiles[index - 1];
    // An entry that is not a full path is the bare name of a built-in script, so there is no
    // location to show.
    if (!entry.startsWith(u'/')) {
        m_callScriptPathField->setText(QKFoundation::localizedString(QStringLiteral("built-in")));
        return;
    }
    const QString home = velmor::LibraryFolders::homeFolder();
    // The added slash makes the match end at a folder name: with the home folder /home/me,
    // /home/me/a.sh becomes ~/a.sh, while /home/me2/a.sh is shown in full.
    if (!home.isEmpty() && home != QLatin1String("/") && entry.startsWith(home + u'/'))
        m_callScriptPathField->setText(u'~' + entry.mid(home.size()));
    else
        m_callScriptPathField->setText(entry);
}

void CallHandlingPane::selectNumberFormat()
{
    const std::int64_t format = velmor::declaredInteger({preferencesSettingsKeys}, PhoneNumberFormatForCallScripts);
    // findData() gives -1 for a format that no item carries, which leaves the popup without a
    // selection.
    m_callScriptNumberTypePopup->setCurrentIndex(m_callScriptNumberTypePopup->findData(QVariant::fromValue<qlonglong>(format)));
}

// ---- Test caller card

void CallHandlingPane::testGhostWindowAction()
{
    // The callback is optional; without it the button does nothing.
    if (m_environment.showTestCallerCard)
        m_environment.showTestCallerCard();
}
