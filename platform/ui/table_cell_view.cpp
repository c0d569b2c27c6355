/*
 * Keeps a cell's text field in a horizontal layout and deletes the former field when another one
 * takes its place.
 */
#include "ui/table_cell_view.h"

#include <QHBoxLayout>

namespace velmor {

TableCellView::TableCellView(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
}

TableCellView::~TableCellView() = default;

void TableCellView::setTextField(QLineEdit* field)
{
    delete m_textField;
    m_textField = field;
    if (field)
        layout()->addWidget(field);
}

} // namespace velmor
