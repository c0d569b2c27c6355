/*
 * Turns a resource of trace-key groups and the trace keys found in the user defaults into table
 * rows, lets the user edit them, and writes them back when the window closes. buildRows fills
 * m_loggingConfigGuiData, groups first and custom rows after, so a row index below groupCount() is
 * a group index too. reloadData makes the cell widgets from that list, and each control carries
 * its row as a property, through which setState and setLoggingName find the entry to change. Edits
 * stay in the list until windowWillClose, except that removing a row deletes its key at once.
 */
#include "shell/logging/LoggingController.h"
#include "contacts/trace_keys.h"
#include "connections/trace_keys.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "shell/logging/TableCellViewWithCheckbox.h"
#include "shell/shell_strings.h"
#include "shell/settings_keys.h"

#include "foundation/QKLog.h"

#include "core/bundle.h"
#include "core/user_defaults.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLineEdit>
#include <QPalette>
#include <QTableWidgetItem>

#include <algorithm>
#include <optional>

using namespace velmor::settings;
using namespace velmor::trace;

using namespace Qt::StringLiterals;

namespace {

const QString kDisplayName = u"displayName"_s;
const QString kContents = u"contents"_s;
const QString kState = u"state"_s;
// Cut from a key to make a custom row's name and put back when the key is written or removed:
// "TraceFoo" is shown as "Foo".
const QString kTracePrefix = u"Trace"_s;
const QString kStateColumn = u"stateColumn"_s;

// Trace keys that the window never offers as custom rows.
bool isExcludedKey(const QString& key)
{
    return key == u"TraceBluetoothPath" || key == TraceNumberConversion || key == TraceNumberTypesForName;
}

// Has the shape that readGroups returns, so buildRows handles both alike.
velmor::Array builtInGroups()
{
    return {velmor::Dictionary{{kDisplayName, u"Base logging"_s}, {kContents, velmor::Array{TraceCallState, TraceConfiguration}}}};
}

// The groups of the resource; std::nullopt with `error` set when it gives none.
std::optional<velmor::Array> readGroups(QString* error)
{
    const std::optional<QString> path = velmor::Bundle::mainBundle()->pathForResource(u"LoggingConfig"_s, u"json"_s);
    if (!path) {
        *error = u"no such resource"_s;
        return std::nullopt;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    // A JSON object at the top level parses without an error, so it has to be refused separately.
    if (!document.isArray()) {
        *error = u"not an array of groups"_s;
        return std::nullopt;
    }
    velmor::Array groups;
    // Elements that are not dictionaries are dropped and the rest close up in their order: a
    // dictionary, a number and a dictionary give groups 0 and 1.
    for (const QVariant& element : document.array().toVariantList()) {
        const velmor::Value group = velmor::Value::fromVariant(element);
        if (group.isDictionary())
            groups.append(group);
    }
    // An array without a usable group counts as a failure, so that the caller falls back and there
    // is a first group to keep on.
    if (groups.isEmpty()) {
        *error = u"no group"_s;
        return std::nullopt;
    }
    return groups;
}

// Collecting the group keys and saving them both read a group through this filter, so an entry
// that is not a string is passed over in both places.
QStringList contentsOf(const velmor::Value& group)
{
    QStringList keys;
    for (const velmor::Value& key : group.value(kContents).array())
        if (key.isString())
            keys.append(key.string());
    return keys;
}

} // namespace

// Selects the row of a cell's control when the control takes the focus or a click, so
// that a row can be chosen (and removed) by working in it.
class LoggingController::CellFocus : public QObject {
public:
    explicit CellFocus(LoggingController* owner)
        : m_owner(owner)
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The press is watched as well as the focus, because a control need not take the focus
        // when it is clicked.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
            const int row = m_owner->rowOf(qobject_cast<QWidget*>(watched));
            // rowOf gives -1 for an object that is no widget or has no row, and then nothing is
            // selected. A row that is already current is left alone.
            if (QTableWidget* table = m_owner->m_tableView; table && row >= 0 && table->currentRow() != row)
                table->selectRow(row);
        }
        // False lets the event go on to the control; true would swallow the click or the focus
        // change.
        return false;
    }

private:
    // Not owned. The controller holds this filter in m_cellFocus and so outlives it.
    LoggingController* m_owner;
};

LoggingController::LoggingController() = default;

// Defined here and not in the header, because destroying the unique_ptr needs the complete type
// CellFocus.
LoggingController::~LoggingController() = default;

bool LoggingController::init()
{
    const std::optional<QString> path = velmor::Bundle::mainBundle()->pathForResource(u"Logging"_s, u"ui"_s);
    // A missing resource is passed on as a null path, which leaves the outcome to the initialiser
    // that takes a path.
    return initWithWindowNibPath(path.value_or(QString()));
}

bool LoggingController::initWithWindowNibPath(const QString& nibPath)
{
    if (!velmor::WindowController::initWithWindowNibPath(nibPath))
        return false;
    buildRows();
    return true;
}

// The steps build on each other: the groups give the set of keys they cover and the number of
// activations, the set decides which defaults become custom rows, and the row list is put together
// from all of these at the end.
void LoggingController::buildRows()
{
    QString error;
    std::optional<velmor::Array> groups = readGroups(&error);
    if (!groups) {
        QKLog::logWithFormat(u"Could not read base logging config from LoggingConfig.json: %@", error);
        groups = builtInGroups();
    }
    m_baseLoggingConfig = *groups;

    m_traceDefaultKeysInBaseLoggingConfig.clear();
    for (const velmor::Value& group : m_baseLoggingConfig)
        for (const QString& key : contentsOf(group))
            m_traceDefaultKeysInBaseLoggingConfig.insert(key);

    const velmor::UserDefaults& defaults = velmor::UserDefaults::standard();
    const velmor::Value stored = defaults.objectForKey(LoggingCategoryActivation);
    // A stored value that is not an array becomes an array of one boolean. It stands at index 0,
    // which the loop below turns on regardless, so every further group starts off.
    const velmor::Array storedActivations =
        stored.isArray() ? stored.array() : velmor::Array{velmor::Value(velmor::Value(stored.stringValue().value_or(u"0"_s)).boolValue())};
    m_loggingCategoryActivations.clear();
    // Activations belong to groups by position, not by name: with three groups and [0, 1] stored,
    // the result is on, on, off. Reordering the groups in the resource therefore hands a stored
    // choice to another group.
    for (qsizetype i = 0; i < m_baseLoggingConfig.size(); ++i) {
        bool on = false;
        if (i == 0) {
            on = true;
        } else if (i < storedActivations.size()) {
            const velmor::Value& entry = storedActivations.at(i);
            // An entry that is neither a number nor a string, such as a nested array, counts as
            // off.
            on = (entry.isNumber() || entry.isString()) && entry.boolValue();
        }
        m_loggingCategoryActivations.append(velmor::Value(on));
    }

    m_traceDefaultsDict.clear();
    const velmor::Dictionary all = defaults.dictionaryRepresentation();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QString& key = it.key();
        // A key that a group covers gets no custom row, or two rows would stand for the same
        // setting.
        if (key.startsWith(kTracePrefix) && !isExcludedKey(key) && !m_traceDefaultKeysInBaseLoggingConfig.contains(key))
            m_traceDefaultsDict.insert(key, it.value());
    }
    m_sortedConfiguredTraceDefaultsKeys = m_traceDefaultsDict.keys();
    // Ignoring case sorts "TraceAlpha", "Tracebeta", "TraceGamma" in that order; a plain
    // comparison would put "Tracebeta" last, since lower-case letters have higher codes.
    std::stable_sort(m_sortedConfiguredTraceDefaultsKeys.begin(), m_sortedConfiguredTraceDefaultsKeys.end(),
                     [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });

    m_loggingConfigGuiData.clear();
    for (qsizetype i = 0; i < m_baseLoggingConfig.size(); ++i) {
        const velmor::Value label = m_baseLoggingConfig.at(i).value(kDisplayName);
        // Row i has to be group i, because saving and the checks against groupCount() rely on the
        // groups filling the first rows without a gap.
        m_loggingConfigGuiData.append({{kDisplayName, shellString(label.isString() ? label.string() : QString())},
                                       {kState, velmor::Value(m_loggingCategoryActivations.at(i).boolValue() ? 1 : 0)}});
    }
    for (const QString& key : std::as_const(m_sortedConfiguredTraceDefaultsKeys))
        m_loggingConfigGuiData.append(
            {{kDisplayName, key.mid(kTracePrefix.size())}, {kState, velmor::Value(m_traceDefaultsDict.value(key).boolValue() ? 1 : 0)}});
}

void LoggingController::awakeFromNib()
{
    setSelectedSettingCanBeDeleted(false);
    // Column i of the table shows what entry i of this list names, so the list must be read before
    // reloadData fills the cells.
    m_columnIdentifiers = m_tableView->property("columnIdentifiers").toStringList();
    if (m_columnIdentifiers.isEmpty())
        QKLog::logWithFormat(u"%@: tableView in '%@' names no columnIdentifiers: the table stays empty", className(), windowNibPath());
    // Must exist before reloadData, which installs it on each control it makes.
    m_cellFocus = std::make_unique<CellFocus>(this);
    connectAction(m_addButton.get(), &QPushButton::clicked, [this] { addSetting(); });
    connectAction(m_removeButton.get(), &QPushButton::clicked, [this] { removeSetting(); });
    connectAction(m_openLogFolderButton.get(), &QPushButton::clicked, [this] { openLogFolder(); });
    connectAction(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, [this] { tableViewSelectionDidChange(); });
    reloadData();
}

// The flag and the button change together here, so other code should not enable or disable the
// button directly.
void LoggingController::setSelectedSettingCanBeDeleted(bool canBeDeleted)
{
    m_selectedSettingCanBeDeleted = canBeDeleted;
    if (m_removeButton)
        m_removeButton->setEnabled(canBeDeleted);
}

void LoggingController::addSetting()
{
    // The empty name fails isValidTraceKeyName, so the new row is not written to the defaults
    // until the user names it.
    m_loggingConfigGuiData.append({{kDisplayName, QString()}, {kState, velmor::Value(1)}});
    reloadData();
    if (m_tableView)
        m_tableView->scrollToBottom();
}

void LoggingController::removeSetting()
{
    if (!m_tableView)
        return;
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    const int row = selected.isEmpty() ? -1 : selected.constFirst().row();
    // Without a selection row is -1, which this check turns away along with the group rows.
    if (row < groupCount() || row >= m_loggingConfigGuiData.size())
        return;
    // The name comes from the row list and not from the field, so the key removed is the one the
    // row last accepted. A row without a name has no key to remove.
    const QString name = m_loggingConfigGuiData.at(row).value(kDisplayName).string();
    if (!name.isEmpty())
        velmor::UserDefaults::standard().removeObject(kTracePrefix + name);
    m_loggingConfigGuiData.removeAt(row);
    m_tableView->clearSelection();
    setSelectedSettingCanBeDeleted(false);
    // Removing row 5 turns row 6 into row 5, so the controls need new row properties; rebuilding
    // the table supplies them.
    reloadData();
}

void LoggingController::openLogFolder()
{
    if (m_openLogFolderAction)
        m_openLogFolderAction();
}

void LoggingController::openLoggingPanel()
{
    showWindow();
}

// Changes only the row list; the defaults get the new state in windowWillClose.
void LoggingController::setState(QAbstractButton* checkbox)
{
    const int row = rowOf(checkbox);
    if (row < 0 || row >= m_loggingConfigGuiData.size())
        return;
    m_loggingConfigGuiData[row].insert(kState, velmor::Value(checkbox->isChecked() ? 1 : 0));
}

void LoggingController::setLoggingName(QLineEdit* field)
{
    const int row = rowOf(field);
    // Refuses group rows as well as -1, so a group's label cannot be overwritten through its
    // field.
    if (row < groupCount() || row >= m_loggingConfigGuiData.size())
        return;
    const QString current = m_loggingConfigGuiData.at(row).value(kDisplayName).string();
    const QString name = field->text();
    // Unchanged text returns before the check. A new row left empty thus raises no message, and a
    // name that came from the defaults is not refused for its characters.
    if (name == current)
        return;
    if (!isValidTraceKeyName(name)) {
        showMessage(name.isEmpty() ? shellString(u"A trace key needs a name.")
                                   : shellFormat(u"“%@” cannot name a trace key: use only letters, digits, “_”, “-” and “.”.", name));
        // Puts the last accepted name back, so the field and the row list agree again. setText
        // does not emit editingFinished, so this does not call the method again.
        field->setText(current);
        return;
    }
    m_loggingConfigGuiData[row].insert(kDisplayName, name);
    // An accepted name clears the message that an earlier refusal left.
    showMessage(QString());
}

int LoggingController::numberOfRowsInTableView(QTableWidget*) const
{
    return static_cast<int>(m_loggingConfigGuiData.size());
}

void LoggingController::tableViewDidAddRowView(QTableWidget* table, int row)
{
    const QPalette& palette = table->palette();
    const QColor colour = row < groupCount() ? palette.color(QPalette::AlternateBase) : palette.color(QPalette::Base);
    // The colour lies under the cell views, which let it through, and so does the
    // selection's colour.
    for (int column = 0; column < table->columnCount(); ++column) {
        QTableWidgetItem* item = table->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            // Leaving out Qt::ItemIsEditable keeps the table from opening its own editor over the
            // cell widget.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            table->setItem(row, column, item);
        }
        item->setBackground(colour);
    }
}

QWidget* LoggingController::tableViewViewForTableColumn(QTableWidget*, const QString& columnIdentifier, int row)
{
    if (row < 0 || row >= m_loggingConfigGuiData.size())
        return nullptr;
    const velmor::Dictionary& data = m_loggingConfigGuiData.at(row);
    // Works on a copy, because replace changes the string in place: "stateColumn" gives
    // "stateCell".
    const QString identifier = QString(columnIdentifier).replace(u"Column"_s, u"Cell"_s);
    if (columnIdentifier == kStateColumn) {
        auto* view = new TableCellViewWithCheckbox;
        view->setIdentifier(identifier);
        auto* checkbox = new QCheckBox;
        checkbox->setProperty("row", row);
        // The state is set before the signal is connected, so filling the table does not call
        // setState.
        checkbox->setChecked(data.value(kState).integerValue() != 0);
        // Row 0 is the group that is always on, so its box cannot be cleared.
        checkbox->setEnabled(row != 0);
        checkbox->installEventFilter(m_cellFocus.get());
        view->setCheckbox(checkbox);
        connectAction(checkbox, &QCheckBox::toggled, [this, checkbox] { setState(checkbox); });
        return view;
    }
    auto* view = new velmor::TableCellView;
    view->setIdentifier(identifier);
    auto* field = new QLineEdit(data.value(kDisplayName).string());
    field->setProperty("row", row);
    field->setReadOnly(row < groupCount());
    field->setFrame(row >= groupCount());
    if (row < groupCount()) {
        // A label in all but name: the row's colour and selection show through.
        QPalette fieldPalette = field->palette();
        fieldPalette.setColor(QPalette::Base, Qt::transparent);
        field->setPalette(fieldPalette);
    }
    field->installEventFilter(m_cellFocus.get());
    // A group's field takes no focus, but a press still reaches the event filter and selects the
    // row.
    if (row < groupCount())
        field->setFocusPolicy(Qt::NoFocus);
    else
        field->setPlaceholderText(shellString(u"Name after “Trace”"));
    view->setTextField(field);
    connectAction(field, &QLineEdit::editingFinished, [this, field] { setLoggingName(field); });
    return view;
}

void LoggingController::tableViewSelectionDidChange()
{
    const QModelIndexList selected = m_tableView ? m_tableView->selectionModel()->selectedRows() : QModelIndexList();
    setSelectedSettingCanBeDeleted(!selected.isEmpty() && selected.constFirst().row() >= groupCount());
}

void LoggingController::windowWillClose()
{
    // The window can close while a field is still being edited, before editingFinished, so the
    // texts are collected first.
    commitEditing();
    velmor::UserDefaults& defaults = velmor::UserDefaults::standard();
    // The range check covers a row list shorter than the groups, which setLoggingConfigGuiData can
    // set; a missing row counts as off.
    const auto stateOf = [this](qsizetype row) {
        return row < m_loggingConfigGuiData.size() && m_loggingConfigGuiData.at(row).value(kState).integerValue() != 0;
    };

    velmor::Array activations;
    for (qsizetype group = 0; group < groupCount(); ++group)
        activations.append(velmor::Value(stateOf(group)));
    defaults.setObject(LoggingCategoryActivation, velmor::Value(activations));

    // Groups that are off first and groups that are on last: a key that two groups share
    // ends on when either is on, and so does a custom row named after a key of a group
    // that is on.
    for (qsizetype group = 0; group < groupCount(); ++group)
        if (!stateOf(group))
            for (const QString& key : contentsOf(m_baseLoggingConfig.at(group)))
                defaults.setObject(key, velmor::Value(false));
    // Runs after the groups that are off, so a ticked custom row named after one of their keys
    // ends on: the key is first written false, then 1.
    for (qsizetype row = groupCount(); row < m_loggingConfigGuiData.size(); ++row) {
        const QString name = m_loggingConfigGuiData.at(row).value(kDisplayName).string();
        if (isValidTraceKeyName(name))
            defaults.setObject(kTracePrefix + name, m_loggingConfigGuiData.at(row).value(kState));
    }
    // Has the last word: if TraceX is in a group that is off and in one that is on, it is written
    // false above and true here.
    for (qsizetype group = 0; group < groupCount(); ++group)
        if (stateOf(group))
            for (const QString& key : contentsOf(m_baseLoggingConfig.at(group)))
                defaults.setObject(key, velmor::Value(true));
}

bool LoggingController::isValidTraceKeyName(const QString& name)
{
    // Needed because std::all_of returns true for an empty range.
    if (name.isEmpty())
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        // The ranges are spelled out because QChar::isLetter would also accept letters beyond
        // ASCII, such as "é".
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || c == u'.';
    });
}

void LoggingController::reloadData()
{
    QTableWidget* table = m_tableView;
    if (!table)
        return;
    // Going through zero rows discards the old cell widgets and items, whose row properties may no
    // longer fit the list.
    table->setRowCount(0);
    const int rows = numberOfRowsInTableView(table);
    table->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        // Stops at the shorter of the two counts, so a column without an identifier gets no cell
        // view.
        for (int column = 0; column < table->columnCount() && column < m_columnIdentifiers.size(); ++column)
            if (QWidget* view = tableViewViewForTableColumn(table, m_columnIdentifiers.at(column), row))
                table->setCellWidget(row, column, view);
        tableViewDidAddRowView(table, row);
    }
}

// Passes each custom row's field through setLoggingName, so a text that cannot name a key is
// reverted and the last accepted name is what gets saved.
void LoggingController::commitEditing()
{
    QTableWidget* table = m_tableView;
    if (!table)
        return;
    for (int row = static_cast<int>(groupCount()); row < table->rowCount(); ++row)
        for (int column = 0; column < table->columnCount(); ++column)
            if (auto* view = qobject_cast<velmor::TableCellView*>(table->cellWidget(row, column)))
                if (QLineEdit* field = view->textField())
                    setLoggingName(field);
}

void LoggingController::showMessage(const QString& message)
{
    if (m_messageLabel)
        m_messageLabel->setText(message);
}

// Returns -1 for a null control or one without the property; callers check the range before they
// use the result as an index.
int LoggingController::rowOf(const QWidget* control) const
{
    const QVariant row = control ? control->property("row") : QVariant();
    return row.isValid() ? row.toInt() : -1;
}
