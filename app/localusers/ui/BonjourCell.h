#pragma once

// Draws one colleague's row of the Local Users window: the picture at the left, the name,
// and under it the state of each line with the other party ("Called by", "Calling",
// "Talking with") side by side. A ringing line that an own connection can pick up stands
// in a grey pill; the pill's area is recorded per colleague (mouseOverRects).
//
// Everything a colleague publishes is drawn as plain text. A table has one cell for all
// rows: picture and contact are set again before each row is drawn. Main thread only.

#include "localusers/ui/MarkerRect.h"

#include "contacts/Contact.h"

#include <QColor>
#include <QImage>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;
class QPalette;

class BonjourCell {
public:
    // Left of the picture, and between it and the text.
    static constexpr double kImageInset = 3.0;
    // The line states' font against the name's (the desktop's standard size): 11 points
    // where the standard size is 13.
    static constexpr double kLineStateFontScale = 11.0 / 13.0;

    // One line's item under the name.
    struct LineState {
        QString text;
        bool pill = false; // a ringing line that can be picked up
        std::shared_ptr<RemoteCallInfo> remoteCallInfo;
    };

    void setImage(const QImage& image) { m_image = image; }
    const QImage& image() const { return m_image; }
    void setContact(const std::shared_ptr<Contact>& contact);
    const std::shared_ptr<Contact>& contact() const { return m_contact; }

    // The picture's frame in a cell frame: 3 points in, vertically centred (rounded up);
    // empty without a picture.
    QRectF imageFrameForCellFrame(const QRectF& cellFrame) const;
    // `inherited` widened by the picture and its inset.
    QSizeF cellSize(const QSizeF& inherited) const;

    // Draws the row. `highlighted`: the row is selected; `windowIsKey`: the window is
    // active; `background` (when valid) fills the picture area first.
    void drawWithFrame(QPainter& painter, const QRectF& cellFrame, const QPalette& palette, bool highlighted, bool windowIsKey,
                       const QColor& background = QColor());

    // The items drawn under a colleague's name, in the order of its call infos: an info
    // with the same state and party (both present) as an earlier one is left out, and an
    // idle line has no item.
    static QList<LineState> lineStates(const Contact& contact);

    // The pill drawn last for each colleague identity.
    const QMap<QString, std::shared_ptr<MarkerRect>>& mouseOverRects() const { return m_mouseOverRects; }

private:
    QImage m_image;
    std::shared_ptr<Contact> m_contact;
    QMap<QString, std::shared_ptr<MarkerRect>> m_mouseOverRects;
};
