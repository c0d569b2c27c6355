#pragma once

// A view that fills one cell of a table (set with QTableWidget::setCellWidget): it carries
// the identifier of the kind of cell it is ("nameCell", "stateCell", ...) and, when it
// shows a text, the text field. Subclasses add their own controls.

#include "ui/export.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace velmor {

class VELMOR_UI_EXPORT TableCellView : public QWidget {
    Q_OBJECT

public:
    explicit TableCellView(QWidget* parent = nullptr);
    ~TableCellView() override;

    QString identifier() const { return objectName(); }
    void setIdentifier(const QString& identifier) { setObjectName(identifier); }

    // The field that shows the cell's text; null until one is set. The view lays it out
    // across its width and owns it.
    QLineEdit* textField() const { return m_textField; }
    void setTextField(QLineEdit* field);

private:
    QPointer<QLineEdit> m_textField;
};

} // namespace velmor
