#pragma once

// The table of the completion list and of the call history: one column of contact rows
// (ContactCell), 18 points high. Left and right arrows change the number of the selected
// row's contact, and so does a click on one of its icons. The rows come from a
// ContactTableViewDataSource, asked again on reloadData(). Main thread only.

#include "dialwindow/ContactCell.h"
#include "dialwindow/export.h"

#include <QTableView>

#include <memory>

class Contact;
class ContactTableView;

class ContactTableViewDataSource {
public:
    virtual ~ContactTableViewDataSource() = default;
    virtual qsizetype numberOfRowsInTableView(const ContactTableView& table) const = 0;
    // The row's text.
    virtual QString tableViewObjectValueForRow(const ContactTableView& table, qsizetype row) const = 0;
    // The row's contact, or null.
    virtual std::shared_ptr<Contact> contactTableViewContactForRow(const ContactTableView& table, qsizetype row) const = 0;
};

class VELMOR_DIALWINDOW_EXPORT ContactTableView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 18;
    static constexpr int kVerticalIntercellSpacing = 0;

    explicit ContactTableView(QWidget* parent = nullptr);
    ~ContactTableView() override;

    // The data source must outlive the table or be unset first.
    void setDataSource(const ContactTableViewDataSource* dataSource);
    const ContactTableViewDataSource* dataSource() const { return m_dataSource; }
    void reloadData();

    // The selected row, -1 for none.
    qsizetype selectedRow() const;
    // Selects that row alone and scrolls it into view; -1 clears the selection.
    void selectRow(qsizetype row);
    qsizetype numberOfRows() const;

    // True when the selected row's contact changed its selected number.
    bool selectNextNumberToLeft();
    bool selectNextNumberToRight();

    // The cell that draws every row; it holds the contact of the row drawn last.
    ContactCell& contactCell() { return m_cell; }
    // The frame of a row's cell, in the viewport's coordinates.
    QRect cellFrameForRow(qsizetype row) const;

Q_SIGNALS:
    // A row was double-clicked (the selection is that row).
    void doubleAction();
    // A row's selected number changed by a key or a click on an icon.
    void selectedNumberChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class Model;
    class Delegate;
    bool moveSelectedNumber(bool toLeft);

    const ContactTableViewDataSource* m_dataSource = nullptr;
    ContactCell m_cell;
    Model* m_model = nullptr;
};
