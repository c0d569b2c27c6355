// The "Special" tab of the Connections pane: the selected connection's other settings as
// rows of keys and values (ConnectionSpecialSettingsModel holds them).

#include "preferences/ConnectionsPane.h"

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "foundation/QKLog.h"

#include "core/exception.h"

#include <QAbstractItemDelegate>
#include <QItemSelectionModel>
#include <QLayout>

using namespace velmor::trace;

using namespace Qt::StringLiterals;

void ConnectionsPane::placeSpecialSettingsView()
{
    QLayout* layout = m_connectionSpecialSettingsViewContainer->layout();
    // takeAt hands over the layout item but not its widget, so the item is deleted here while the
    // widget is only hidden and can be shown again later. Taking index 0 until null empties the
    // layout.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->hide();
        delete item;
    }
    layout->addWidget(m_connectionSpecialSettingsView);
    m_connectionSpecialSettingsView->show();
}

void ConnectionsPane::toggleShowConnectionSpecialSettings(int state)
{
    QKLog::traceSelf(m_environment.traceOwner, "toggleShowConnectionSpecialSettings", TraceGUILayout)
        .logUsingFormat(u"state: %ld", static_cast<qint64>(state));
    // indexOf gives -1 for a tab that is not in the tab widget. Checking this keeps a repeated
    // state from hiding or inserting the tab twice.
    const bool shown = m_tabview->indexOf(m_specialTab) >= 0;
    if (state == 0 && shown) {
        QKLog::traceSelf(m_environment.traceOwner, "toggleShowConnectionSpecialSettings", TraceGUILayout)
            .logUsingFormat(u"Deactivating display of connection special settings");
        hideTab(m_specialTab);
    } else if (state == 1 && !shown) {
        QKLog::traceSelf(m_environment.traceOwner, "toggleShowConnectionSpecialSettings", TraceGUILayout)
            .logUsingFormat(u"Activating display of connection special settings");
        // A null neighbour puts the tab at the end.
        showTab(m_specialTab, nullptr);
    }
}

void ConnectionsPane::loadConnectionSpecialData()
{
    velmor::catchAtBoundary([this] {
        const std::shared_ptr<QKTelephonyConnection> connection = selectedConnection();
        // Without a selection the model is given null instead of a copy to read.
        m_specialSettings.load(connection ? connection->displayConfiguration() : nullptr);
    });
}

bool ConnectionsPane::saveConnectionSpecialData()
{
    // Stays false when an exception cuts the block short, so the caller sees a failed save.
    bool saved = false;
    velmor::catchAtBoundary([&] {
        // Must precede save(), or the text in an open cell would be missing from what is saved.
        endSpecialSettingsEditing();
        saved = m_specialSettings.save();
    });
    return saved;
}

void ConnectionsPane::endSpecialSettingsEditing()
{
    if (!m_connectionSpecialSettingsTable)
        return;
    // A cell still being edited is stored first.
    const QModelIndex current = m_connectionSpecialSettingsTable->currentIndex();
    // Null when the current cell has no open editor, and then there is nothing to store.
    if (QWidget* editor = current.isValid() ? m_connectionSpecialSettingsTable->indexWidget(current) : nullptr) {
        QAbstractItemDelegate* delegate = m_connectionSpecialSettingsTable->itemDelegateForIndex(current);
        // commitData makes the view write the editor's text to the model, and closeEditor then
        // discards the editor. In the reverse order the text would be lost.
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor);
    }
}

void ConnectionsPane::addConnectionSpecialTableRow()
{
    // The new row is selected, made current and opened at its key cell, so the user can type the
    // key at once.
    const int row = m_specialSettings.addRow();
    const QModelIndex key = m_specialSettings.index(row, ConnectionSpecialSettingsModel::KeyColumn);
    m_connectionSpecialSettingsTable->selectionModel()->select(key, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_connectionSpecialSettingsTable->setCurrentIndex(key);
    m_connectionSpecialSettingsTable->edit(key);
}

void ConnectionsPane::removeConnectionSpecialTableRow()
{
    // The editor is closed while its row still exists; the selection is read only afterwards.
    endSpecialSettingsEditing();
    const QModelIndexList rows = m_connectionSpecialSettingsTable->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // Only the first selected row is removed, even if several are selected.
    m_specialSettings.removeRowAt(rows.first().row());
}

void ConnectionsPane::connectionSpecialSettingsTableViewSelectionDidChange()
{
    // The table or its selection model may be missing; that counts as no selection and disables
    // the remove button.
    const bool selected = m_connectionSpecialSettingsTable && m_connectionSpecialSettingsTable->selectionModel() &&
                          m_connectionSpecialSettingsTable->selectionModel()->hasSelection();
    if (m_removeSpecialRowButton)
        m_removeSpecialRowButton->setEnabled(selected);
}
