/*
 * Replaces the cell's checkbox: the previous one is deleted first, null leaves the cell without
 * one, and the layout is centred either way.
 */
#include "shell/logging/TableCellViewWithCheckbox.h"

#include <QLayout>

TableCellViewWithCheckbox::TableCellViewWithCheckbox(QWidget* parent)
    : velmor::TableCellView(parent)
{}

TableCellViewWithCheckbox::~TableCellViewWithCheckbox() = default;

void TableCellViewWithCheckbox::setCheckbox(QCheckBox* checkbox)
{
    delete m_checkbox;
    m_checkbox = checkbox;
    if (checkbox)
        layout()->addWidget(checkbox);
    layout()->setAlignment(Qt::AlignCenter);
}
