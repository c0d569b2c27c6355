/*
 * Shows a contact's number icons and lets the user pick one with the arrow keys or the mouse.
 * Drawing and hit testing are left to the contact cell. The choice is written into the contact
 * itself, after which a signal tells the window; a double click asks it to dial.
 */
#include "dialwindow/PhoneIconView.h"

#include "contacts/Contact.h"

#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "foundation/QKLog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace velmor::trace;

PhoneIconView::PhoneIconView(QWidget* parent)
    : QWidget(parent)
{
    // Takes focus by Tab and by click, without which the arrow keys would not arrive here.
    setFocusPolicy(Qt::StrongFocus);
}

PhoneIconView::~PhoneIconView() = default;

void PhoneIconView::setContact(const std::shared_ptr<Contact>& contact)
{
    m_contactCell.setContact(contact);
    // As wide as the icons, so the label beside it starts after the last one.
    setMinimumWidth(static_cast<int>(m_contactCell.iconAreaWidth()));
    update();
}

void PhoneIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The cell's look for a selected row marks the focus, which is why both focus events repaint.
    m_contactCell.setIsLocatedOnSelectedRow(hasFocus());
    m_contactCell.drawWithFrame(painter, rect(), QString(), palette().color(QPalette::Text));
}

void PhoneIconView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void PhoneIconView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void PhoneIconView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
        // On to the window, which handles Delete and Return.
        QWidget::keyPressEvent(event);
        return;
    }
    const std::shared_ptr<Contact>& shown = m_contactCell.contact();
    if (!shown)
        return;
    if (event->key() == Qt::Key_Left)
        shown->selectNextNumberToLeft();
    else
        shown->selectNextNumberToRight();
    update();
    Q_EMIT selectedNumberChanged();
}

void PhoneIconView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const std::shared_ptr<Contact>& shown = m_contactCell.contact();
    if (!shown)
        return;
    // Uses the same rectangle as paintEvent(), so the hit areas match the icons drawn. A click
    // that gives no valid index keeps the selection.
    const int index = ContactCell::indexOfIconInCellFrame(rect(), event->position(), shown.get());
    if (index >= 0 && static_cast<std::size_t>(index) < shown->numbersCount()) {
        shown->setIndexOfSelectedNumber(static_cast<std::size_t>(index));
        update();
        Q_EMIT selectedNumberChanged();
    }
}

// The position is not checked again, as the first press of the double click has already selected
// the icon under the pointer.
void PhoneIconView::mouseDoubleClickEvent(QMouseEvent*)
{
    if (!m_contactCell.contact())
        return;
    QKLog::forTraceKey(TraceOutboundCalls).logUsingFormat(u"double click");
    Q_EMIT dialRequested();
}
