#pragma once

// Draws a contact row: one icon per number of the contact, left of the row's text, the
// icon of the number that will be dialled in a marked style; and finds the icon under a
// click. A table has one cell for all rows: its contact and selected-row flag are set
// again before each row is drawn. Main thread only.
//
// Icon i of a cell frame (x, y, w, H) lies at x + (i + 1) * 3 + i * 16, y + ceil((H - 16) / 2),
// 16 x 16; 3 points follow the last icon (3 points in all for a contact without numbers).

#include "dialwindow/export.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>

class Contact;
class QPainter;
class QPalette;

class VELMOR_DIALWINDOW_EXPORT ContactCell {
public:
    static constexpr int iconWidth() { return 16; }

    void setContact(const std::shared_ptr<Contact>& contact) { m_contact = contact; }
    const std::shared_ptr<Contact>& contact() const { return m_contact; }
    void setIsLocatedOnSelectedRow(bool selected) { m_isLocatedOnSelectedRow = selected; }
    bool isLocatedOnSelectedRow() const { return m_isLocatedOnSelectedRow; }

    // The image "<type>-phone<style>"; `selected` says the icon is of the selected number.
    QImage imageForNumberType(const QString& numberType, bool selected, qreal devicePixelRatio = 1.0) const;
    // The image's name, as above.
    QString imageNameForNumberType(const QString& numberType, bool selected) const;
    static QRectF frameForIconAtIndex(int index, const QRectF& cellFrame);
    // The icon area's width for the cell's contact.
    double iconAreaWidth() const;
    // The text's area: the cell frame right of the icons.
    QRectF textFrame(const QRectF& cellFrame) const;
    // Icons, then `text` in the text area in `textColour`; `background` (when valid) fills
    // the icon area first.
    void drawWithFrame(QPainter& painter, const QRectF& cellFrame, const QString& text, const QColor& textColour,
                       const QColor& background = QColor()) const;
    // The index of the icon of `contact` under `point`, -1 for none (gaps included).
    static int indexOfIconInCellFrame(const QRectF& cellFrame, const QPointF& point, const Contact* contact);

private:
    std::shared_ptr<Contact> m_contact;
    bool m_isLocatedOnSelectedRow = false;
};
