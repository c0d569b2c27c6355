#pragma once

// The Logging window: one checkbox for each group of trace keys that ships with the
// program (the resource "LoggingConfig.json"), then one row for each other trace key set
// in the user defaults ("Trace" + the row's name), which the user may rename, add and
// remove. Closing the window writes the choices into the user defaults; QKLog picks them
// up at its next rebuild of the trace keys.
//
// LoggingConfig.json is an array of groups, each {"displayName": label, "contents": [trace
// keys]}; the label is looked up in the program's localized strings. The first group is
// always on. When the file cannot be read or parsed, the one group is "Base logging" with
// TraceCallState and TraceConfiguration.
//
// A custom row's name must be a settings key's tail: ASCII letters, digits, "_", "-" and
// "."; another name is refused in the window with a message and never written.
//
// The interface file "Logging" holds the table `tableView` (its string-list property
// `columnIdentifiers` names the columns, "stateColumn" for the checkboxes), the buttons
// `addButton`, `removeButton`, `openLogFolderButton` and the label `messageLabel`.
//
// One controller lives for the run; the rows are built once, so a window opened again
// shows them as the user left them. Main thread only.

#include "ui/window_controller.h"

#include "core/value.h"

#include <QPushButton>
#include <QLabel>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <functional>

class QAbstractButton;
class QLineEdit;

class LoggingController : public velmor::WindowController {
public:
    LoggingController();
    ~LoggingController() override;

    // The main bundle's "Logging" interface file (loaded with the window) and the rows
    // built from LoggingConfig.json and the user defaults.
    virtual bool init();
    // The same with another interface file.
    bool initWithWindowNibPath(const QString& nibPath) override;

    // What the "Open Log Folder" button does (the application delegate's openLogFolder).
    void setOpenLogFolderAction(std::function<void()> action) { m_openLogFolderAction = std::move(action); }

    // ---- Actions.
    // A custom row with an empty name, ticked.
    void addSetting();
    // The selected custom row, and at once its trace key; nothing for a group row.
    void removeSetting();
    void openLogFolder();
    // Shows the window in front, active.
    void openLoggingPanel();
    // The checkbox's state (0 or 1) becomes its row's `state`.
    void setState(QAbstractButton* checkbox);
    // The field's text becomes its row's `displayName`, when it can name a trace key.
    void setLoggingName(QLineEdit* field);

    // ---- The table's data source and delegate.
    int numberOfRowsInTableView(QTableWidget* table) const;
    // The row's background: group rows take the second of the alternating colours,
    // custom rows the first.
    void tableViewDidAddRowView(QTableWidget* table, int row);
    // The cell view of a row and column (a TableCellViewWithCheckbox for "stateColumn",
    // else a cell with a text field); null beyond the rows.
    QWidget* tableViewViewForTableColumn(QTableWidget* table, const QString& columnIdentifier, int row);
    void tableViewSelectionDidChange();

    // Writes the settings.
    void windowWillClose() override;

    // Whether a name can follow "Trace" as a settings key.
    static bool isValidTraceKeyName(const QString& name);

    // ---- State.
    bool selectedSettingCanBeDeleted() const { return m_selectedSettingCanBeDeleted; }
    void setSelectedSettingCanBeDeleted(bool canBeDeleted);
    const velmor::Array& baseLoggingConfig() const { return m_baseLoggingConfig; }
    const velmor::Array& loggingCategoryActivations() const { return m_loggingCategoryActivations; }
    void setLoggingCategoryActivations(const velmor::Array& activations) { m_loggingCategoryActivations = activations; }
    // The rows: `displayName` (string) and `state` (integer); the group rows first.
    const QList<velmor::Dictionary>& loggingConfigGuiData() const { return m_loggingConfigGuiData; }
    void setLoggingConfigGuiData(const QList<velmor::Dictionary>& rows) { m_loggingConfigGuiData = rows; }
    const QSet<QString>& traceDefaultKeysInBaseLoggingConfig() const { return m_traceDefaultKeysInBaseLoggingConfig; }
    void setTraceDefaultKeysInBaseLoggingConfig(const QSet<QString>& keys) { m_traceDefaultKeysInBaseLoggingConfig = keys; }
    const velmor::Dictionary& traceDefaultsDict() const { return m_traceDefaultsDict; }
    void setTraceDefaultsDict(const velmor::Dictionary& dict) { m_traceDefaultsDict = dict; }
    const QStringList& sortedConfiguredTraceDefaultsKeys() const { return m_sortedConfiguredTraceDefaultsKeys; }
    QTableWidget* tableView() const { return m_tableView; }

protected:
    void awakeFromNib() override;

private:
    class CellFocus;

    void buildRows();
    void reloadData();
    // The rows' texts as their fields show them, also while one is being edited.
    void commitEditing();
    void showMessage(const QString& message);
    qsizetype groupCount() const { return m_baseLoggingConfig.size(); }
    int rowOf(const QWidget* control) const;

    bool m_selectedSettingCanBeDeleted = false;
    velmor::Array m_baseLoggingConfig;
    velmor::Array m_loggingCategoryActivations;
    QList<velmor::Dictionary> m_loggingConfigGuiData;
    QSet<QString> m_traceDefaultKeysInBaseLoggingConfig;
    velmor::Dictionary m_traceDefaultsDict;
    QStringList m_sortedConfiguredTraceDefaultsKeys;
    velmor::WindowOutlet<QTableWidget> m_tableView{this, QStringLiteral("tableView")};

    velmor::WindowOutlet<QPushButton> m_addButton{this, QStringLiteral("addButton")};
    velmor::WindowOutlet<QPushButton> m_removeButton{this, QStringLiteral("removeButton")};
    velmor::WindowOutlet<QPushButton> m_openLogFolderButton{this, QStringLiteral("openLogFolderButton")};
    velmor::WindowOutlet<QLabel> m_messageLabel{this, QStringLiteral("messageLabel")};
    QStringList m_columnIdentifiers;
    std::function<void()> m_openLogFolderAction;
    std::unique_ptr<CellFocus> m_cellFocus;
};
