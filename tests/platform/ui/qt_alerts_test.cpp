// Alerts as message boxes opened without a nested event loop.

#include "ui/qt_alerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace velmor;
using namespace Qt::StringLiterals;

namespace {

// The tests get no box back from show(), so they look for it among the application's top-level
// windows. A closed box that still awaits deletion is hidden and therefore skipped.
QMessageBox* openBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

TEST(QtAlerts, ShowReturnsAtOnceAndReportsTheChosenButtonLater)
{
    QtAlerts alerts;
    bool showing = false;
    bool eventsRanInsideShow = false;
    // Delivered only by an event loop: a nested one inside show() would run it there and
    // close the box, so that show() could return.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            eventsRanInsideShow = showing;
            if (showing && openBox())
                openBox()->reject();
        },
        Qt::QueuedConnection);

    // Neither button index is -2, so the unchanged value proves that the handler has not run.
    int chosen = -2;
    showing = true;
    alerts.show(Alert{Alert::Style::Critical, u"<b>Office</b>: Connection failed"_s, u"Check it."_s, {u"OK"_s, u"Later"_s}},
                [&](int button) { chosen = button; });
    // Cleared before the queued call is delivered, so that the call records false unless it
    // already ran inside show().
    showing = false;
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(eventsRanInsideShow);

    QPointer<QMessageBox> box = openBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(chosen, -2);
    EXPECT_EQ(box->text(), u"<b>Office</b>: Connection failed"_s);
    // Plain text makes the tags in the message appear literally instead of turning "Office" bold.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->informativeText(), u"Check it."_s);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    ASSERT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->defaultButton()->text(), u"OK"_s);

    QAbstractButton* later = nullptr;
    // Found by its text, so the test does not depend on the order in which the box lists its
    // buttons.
    for (QAbstractButton* button : box->buttons())
        if (button->text() == u"Later"_s)
            later = button;
    ASSERT_TRUE(later);
    later->click();
    // The handler receives the position in the alert's own list: "OK" is 0 and "Later" is 1.
    EXPECT_EQ(chosen, 1);
    // Deferred deletions normally wait for control to return to an event loop, and none runs here,
    // so they are sent explicitly by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull()); // the box went away on its own
}

TEST(QtAlerts, AnAlertWithoutButtonsGetsOneOK)
{
    QtAlerts alerts;
    int chosen = -2;
    alerts.show(Alert{Alert::Style::Warning, u"Note"_s, {}, {}}, [&](int button) { chosen = button; });
    QMessageBox* box = openBox();
    ASSERT_TRUE(box);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), u"OK"_s);
    box->buttons().first()->click();
    // The added button counts as index 0, although the alert's own list was empty.
    EXPECT_EQ(chosen, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
