/*
 * Shows the rows of a data source in a one-column table and lets keys and clicks change which
 * number of a contact is selected. The model keeps no rows: it asks the data source for counts and
 * texts each time, and the delegate asks it for the contact just before painting through the
 * shared cell. The selected number lives in the Contact, not in the table, so a change is made
 * there, the row is repainted and selectedNumberChanged is emitted. A data source whose rows
 * change must be followed by reloadData, as the view learns of it in no other way.
 */
#include "dialwindow/ContactTableView.h"

#include "connections/trace_keys.h"
#include "contacts/Contact.h"

#include "foundation/QKLog.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

using namespace velmor::trace;

class ContactTableView::Model final : public QAbstractTableModel {
public:
    explicit Model(ContactTableView* table)
        : QAbstractTableModel(table),
          m_table(table)
    {}

    int rowCount(const QModelIndex& parent) const override
    {
        // A valid parent means children of a row, and a flat table has none. Without a data source
        // the table is empty.
        if (parent.isValid() || !m_table->m_dataSource)
            return 0;
        return static_cast<int>(m_table->m_dataSource->numberOfRowsInTableView(*m_table));
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 1; }
    // Only the text is served here; fonts and colours come from the delegate's style option, and
    // the contact goes straight to the delegate.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !m_table->m_dataSource)
            return {};
        return m_table->m_dataSource->tableViewObjectValueForRow(*m_table, index.row());
    }
    void reload()
    {
        // There is nothing to load between the two calls. The reset makes the view ask for
        // everything again and also drops the selection, which reloadData therefore reads
        // beforehand.
        beginResetModel();
        endResetModel();
    }

private:
    ContactTableView* m_table;
};

// Paints each row through the table's one cell, given the row's contact just before.
class ContactTableView::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(ContactTableView* table)
        : QStyledItemDelegate(table),
          m_table(table)
    {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        ContactCell& cell = m_table->m_cell;
        // Set for every row, also to null, since the cell would otherwise still hold the contact
        // of the row painted before.
        cell.setContact(m_table->m_dataSource ? m_table->m_dataSource->contactTableViewContactForRow(*m_table, index.row()) : nullptr);
        cell.setIsLocatedOnSelectedRow(selected);
        const QPalette& palette = option.palette;
        // Fills the whole row, icon area included, so drawWithFrame is called without a background
        // and leaves the highlight visible under the icons.
        if (selected)
            painter->fillRect(option.rect, palette.brush(QPalette::Highlight));
        // The cell changes the pen and this method the font; restoring keeps both from reaching
        // the next row.
        painter->save();
        painter->setFont(option.font);
        const QString text = index.data(Qt::DisplayRole).toString();
        cell.drawWithFrame(*painter, option.rect, text, palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only the width is taken from the base class; the height is fixed, whatever the font.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kRowHeight);
        return size;
    }

private:
    ContactTableView* m_table;
};

ContactTableView::ContactTableView(QWidget* parent)
    : QTableView(parent),
      m_model(new Model(this))
{
    QKLog::traceSelf(this, "awakeFromNib", TraceStartup).logUsingFormat(u"");
    setModel(m_model);
    // The model and the delegate have the table as their parent and are deleted with it; setModel
    // and setItemDelegate do not take ownership.
    setItemDelegate(new Delegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A style can set a minimum height above 18 points; lowering it to 1 lets kRowHeight hold.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The popup and the history give the table its height, down to none.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    setMinimumSize(0, 0);
}

ContactTableView::~ContactTableView() = default;

void ContactTableView::setDataSource(const ContactTableViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    // The reload is needed because the old rows mean nothing to the new source. With null the
    // table becomes empty and nothing is selected.
    reloadData();
}

void ContactTableView::reloadData()
{
    const qsizetype previous = selectedRow();
    m_model->reload();
    // The row is found again by its position, not by its contact: after a reload, row 2 may show
    // someone else. If the list is now too short, the selection stays empty.
    if (previous >= 0 && previous < numberOfRows())
        selectRow(previous);
}

qsizetype ContactTableView::numberOfRows() const
{
    return m_model->rowCount(QModelIndex());
}

qsizetype ContactTableView::selectedRow() const
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ContactTableView::selectRow(qsizetype row)
{
    if (row < 0 || row >= numberOfRows()) {
        clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(static_cast<int>(row), 0);
    // Moves the current index along with the selection, so that the up and down keys go on from
    // this row.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

QRect ContactTableView::cellFrameForRow(qsizetype row) const
{
    return visualRect(m_model->index(static_cast<int>(row), 0));
}

bool ContactTableView::moveSelectedNumber(bool toLeft)
{
    const qsizetype row = selectedRow();
    if (row < 0 || !m_dataSource)
        return false;
    // Asked for afresh instead of taken from m_cell, which holds whichever row was painted last.
    const std::shared_ptr<Contact> contact = m_dataSource->contactTableViewContactForRow(*this, row);
    if (!contact)
        return false;
    const bool moved = toLeft ? contact->selectNextNumberToLeft() : contact->selectNextNumberToRight();
    if (moved) {
        // The model reports no change when a contact's selected number moves, so the row has to be
        // repainted by hand. When nothing moved, there is neither a repaint nor a signal.
        viewport()->update(cellFrameForRow(row));
        Q_EMIT selectedNumberChanged();
    }
    return moved;
}

bool ContactTableView::selectNextNumberToLeft()
{
    return moveSelectedNumber(true);
}

bool ContactTableView::selectNextNumberToRight()
{
    return moveSelectedNumber(false);
}

void ContactTableView::keyPressEvent(QKeyEvent* event)
{
    // Left and right belong to the numbers, also without a selected row.
    if (event->key() == Qt::Key_Left) {
        // The result is ignored and the event ends here even if no number changed, so the base
        // class does not use the key to move or scroll.
        selectNextNumberToLeft();
        return;
    }
    if (event->key() == Qt::Key_Right) {
        selectNextNumberToRight();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ContactTableView::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first because it selects the row under the pointer; the code below then
    // works on the clicked row, and one click can select both a row and a number.
    QTableView::mousePressEvent(event);
    const qsizetype row = selectedRow();
    if (row < 0 || !m_dataSource)
        return;
    const std::shared_ptr<Contact> contact = m_dataSource->contactTableViewContactForRow(*this, row);
    if (!contact)
        return;
    // The event's position and the cell frame are both in viewport coordinates. A click below the
    // last row lies outside the selected row's frame and gives -1.
    const int index = ContactCell::indexOfIconInCellFrame(cellFrameForRow(row), event->position(), contact.get());
    if (index >= 0 && static_cast<std::size_t>(index) < contact->numbersCount()) {
        contact->setIndexOfSelectedNumber(static_cast<std::size_t>(index));
        viewport()->update(cellFrameForRow(row));
        // Emitted for each click that hits an icon, also when that number was already the selected
        // one.
        Q_EMIT selectedNumberChanged();
    }
}

void ContactTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The double click only: its first press already selected the row, and activation
    // (which Qt would also report) does not dial a second time.
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click on the empty space below the rows has no index and triggers nothing.
    if (!index.isValid())
        return;
    // Selected before the signal, so a receiver can rely on selectedRow() to find the row that was
    // double-clicked.
    selectRow(index.row());
    Q_EMIT doubleAction();
}
