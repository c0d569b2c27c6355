#pragma once

// The cell of the Logging window's state column: a table cell view with one checkbox.

#include "ui/table_cell_view.h"

#include <QCheckBox>
#include <QPointer>

class TableCellViewWithCheckbox : public velmor::TableCellView {
    Q_OBJECT

public:
    explicit TableCellViewWithCheckbox(QWidget* parent = nullptr);
    ~TableCellViewWithCheckbox() override;

    // The view owns the checkbox it is given and centres it.
    QCheckBox* checkbox() const { return m_checkbox; }
    void setCheckbox(QCheckBox* checkbox);

private:
    QPointer<QCheckBox> m_checkbox;
};
