// A controller's window: outlets declared with their members, actions and window hooks at
// the exception boundary, and the window rendered to a PNG file offscreen.

#include "ui/window_controller.h"

#include "core/exception.h"
#include "log_capture.h"
#include "qt_printers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmor;
using namespace Qt::StringLiterals;

namespace {

// There is no layout here, so the window keeps the 240 by 80 of its geometry, the size the image
// test expects. The three object names must match those of the outlets in TestWindowController, or
// the window is not given out.
const QByteArray kWindow = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Window</class>
 <widget class="QWidget" name="Window">
  <property name="geometry"><rect><x>0</x><y>0</y><width>240</width><height>80</height></rect></property>
  <widget class="QLabel" name="title"><property name="text"><string>Title</string></property></widget>
  <widget class="QLineEdit" name="field"/>
  <widget class="QPushButton" name="go"/>
 </widget>
</ui>
)";

// The same outlets laid out in a row, behind an empty frame that holds its own layout.
const QByteArray kLaidOutWindow = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Window</class>
 <widget class="QWidget" name="Window">
  <property name="geometry"><rect><x>0</x><y>0</y><width>240</width><height>80</height></rect></property>
  <layout class="QHBoxLayout" name="row">
   <property name="spacing"><number>0</number></property>
   <property name="leftMargin"><number>0</number></property>
   <property name="topMargin"><number>0</number></property>
   <property name="rightMargin"><number>0</number></property>
   <property name="bottomMargin"><number>0</number></property>
   <item>
    <widget class="QWidget" name="frame">
     <layout class="QVBoxLayout" name="frameLayout">
      <property name="leftMargin"><number>0</number></property>
      <property name="topMargin"><number>0</number></property>
      <property name="rightMargin"><number>0</number></property>
      <property name="bottomMargin"><number>0</number></property>
     </layout>
    </widget>
   </item>
   <item>
    <widget class="QLabel" name="title">
     <property name="sizePolicy"><sizepolicy hsizetype="Expanding" vsizetype="Preferred"><horstretch>1</horstretch><verstretch>0</verstretch></sizepolicy></property>
     <property name="text"><string>Title</string></property>
    </widget>
   </item>
   <item><widget class="QLineEdit" name="field"/></item>
   <item><widget class="QPushButton" name="go"/></item>
  </layout>
 </widget>
</ui>
)";

// Records each hook and action as a line in events, so a test can compare both what happened and
// in which order. The two flags let a test make the action raise or the window refuse to close
// while the window is in use.
class TestWindowController : public WindowController {
public:
    // Passing this in a member initializer works because the WindowController base is already
    // constructed when the outlets are.
    WindowOutlet<QLabel> title{this, u"title"_s};
    WindowOutlet<QLineEdit> field{this, u"field"_s};
    WindowOutlet<QPushButton> go{this, u"go"_s};

    QStringList events;
    bool raiseInAction = false;
    bool mayClose = true;

    void windowDidBecomeKey() override { events.append(u"became key"_s); }
    void windowDidResignKey() override { events.append(u"resigned key"_s); }
    // The entry is added before the answer is given, so a refused attempt to close leaves a trace
    // too.
    bool windowShouldClose() override
    {
        events.append(u"should close"_s);
        return mayClose;
    }
    void windowWillClose() override { events.append(u"will close"_s); }

protected:
    // Uses title and go without checking them for null, which relies on the outlets being filled
    // before this hook is called.
    void awakeFromNib() override
    {
        events.append(u"awake with "_s + title->text());
        // The action runs inside connectAction's exception boundary. Qt does not support
        // exceptions that pass through its signal delivery, so a bare connect() would not do for a
        // handler that raises.
        connectAction(go.get(), &QPushButton::clicked, [this] {
            events.append(u"go "_s + field->text());
            if (raiseInAction)
                raise(u"PluginException"_s, u"the plug-in failed"_s);
        });
    }
};

class WindowControllerTest : public testing::Test {
protected:
    QString write(const QString& name, const QByteArray& contents)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        return path;
    }
    // sendEvent() delivers at once and does not take ownership, so the event can live on the
    // stack. The hooks have run by the time this returns.
    static void send(QWidget* window, QEvent::Type type)
    {
        QEvent event(type);
        QCoreApplication::sendEvent(window, &event);
    }

    QTemporaryDir folder;
};

TEST_F(WindowControllerTest, OutletsAreSetBeforeTheControllerAwakes)
{
    TestWindowController controller;
    ASSERT_TRUE(controller.initWithWindowNibPath(write(u"Window.ui"_s, kWindow)));
    // Initializing with a path succeeds without reading the file; the first call to window() loads
    // it and fills the outlets.
    EXPECT_EQ(controller.title.get(), nullptr); // nothing is loaded before it is asked for
    ASSERT_TRUE(controller.window());
    EXPECT_EQ(controller.title->text(), u"Title"_s);
    EXPECT_EQ(controller.field.get(), controller.window()->findChild<QLineEdit*>(u"field"_s));
    // The list holds a single entry, so the controller awoke once although window() was called
    // twice.
    EXPECT_EQ(controller.events, QStringList{u"awake with Title"_s});
}

TEST_F(WindowControllerTest, AFileThatLacksAnOutletOrHasItOfAnotherClassGivesNoWindow)
{
    // Each case changes one attribute of the valid file: the first renames the button to "other",
    // the second turns the line edit into a label. The copy is needed because replace() alters the
    // array in place.
    const struct {
        const char* label;
        QByteArray contents;
    } cases[] = {
        {"missing", QByteArray(kWindow).replace(R"(name="go")", R"(name="other")")},
        {"other class", QByteArray(kWindow).replace(R"(class="QLineEdit" name="field")", R"(class="QLabel" name="field")")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Created anew for each case, so that the count below starts from zero.
        test::LogCapture log;
        TestWindowController controller;
        ASSERT_TRUE(controller.initWithWindowNibPath(write(u"Broken.ui"_s, c.contents)));
        EXPECT_EQ(controller.window(), nullptr);
        // The second call must neither produce a window nor log the failure again, hence the
        // single message expected below.
        EXPECT_EQ(controller.window(), nullptr);
        EXPECT_EQ(log.captured().size(), 1) << "reported once: " << log.captured().join(u'\n').toStdString();
        EXPECT_TRUE(controller.events.isEmpty());
        // The title is present and of the right class in both cases, yet its outlet stays null:
        // one bad outlet keeps the others from being set.
        EXPECT_EQ(controller.title.get(), nullptr);
    }
}

TEST_F(WindowControllerTest, AnActionThatRaisesIsLoggedAndTheWindowGoesOn)
{
    TestWindowController controller;
    ASSERT_TRUE(controller.initWithWindowNibPath(write(u"Window.ui"_s, kWindow)));
    ASSERT_TRUE(controller.window());
    controller.field->setText(u"123"_s);
    controller.raiseInAction = true;
    test::LogCapture log;
    // click() runs the action before it returns, so the exception has been caught and logged by
    // the next line.
    controller.go->click();
    EXPECT_EQ(log.captured(), QStringList{u"Caught exception: PluginException / the plug-in failed"_s});

    controller.raiseInAction = false;
    controller.go->click();
    // The first entry, from awaking, is left out. Both clicks appear because the action records
    // itself before it raises, and the second shows that the connection outlives the exception.
    EXPECT_EQ(controller.events.mid(1), (QStringList{u"go 123"_s, u"go 123"_s}));
}

TEST_F(WindowControllerTest, WindowEventsReachTheHooks)
{
    TestWindowController controller;
    ASSERT_TRUE(controller.initWithWindowNibPath(write(u"Window.ui"_s, kWindow)));
    QWidget* window = controller.window();
    ASSERT_TRUE(window);
    controller.showWindow();
    QCoreApplication::processEvents(); // what showing it brings along
    // Showing the window may activate it on some platforms, and such entries would upset the exact
    // list compared at the end.
    controller.events.clear();

    // The activation events are sent by hand, so the test does not depend on the platform giving
    // the window focus.
    send(window, QEvent::WindowActivate);
    send(window, QEvent::WindowDeactivate);
    controller.mayClose = false;
    // A refusal makes close() return false and leaves the window visible, without reaching
    // windowWillClose().
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    controller.mayClose = true;
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    // Where the platform had made it active, the closed window resigns as well.
    if (controller.events.last() == u"resigned key"_s)
        controller.events.removeLast();
    // The two attempts give two "should close" entries but a single "will close", from the attempt
    // that was allowed.
    EXPECT_EQ(controller.events, (QStringList{u"became key"_s, u"resigned key"_s, u"should close"_s, u"should close"_s, u"will close"_s}));
}

TEST_F(WindowControllerTest, TheWindowRendersToAPngFile)
{
    TestWindowController controller;
    ASSERT_TRUE(controller.initWithWindowNibPath(write(u"Window.ui"_s, kWindow)));
    const QString png = folder.filePath(u"window.png"_s);
    // window() has not been called on this controller, so saving the image has to load the window
    // itself.
    ASSERT_TRUE(controller.saveWindowImage(png));
    const QImage image(png);
    EXPECT_EQ(image.size(), QSize(240, 80));

    TestWindowController broken;
    // Even the path of a file that does not exist is accepted here; the failure shows only when
    // the image needs the window.
    ASSERT_TRUE(broken.initWithWindowNibPath(folder.filePath(u"absent.ui"_s)));
    test::LogCapture log;
    EXPECT_FALSE(broken.saveWindowImage(folder.filePath(u"none.png"_s)));
}

TEST_F(WindowControllerTest, TheImageShowsAWidgetThatHasJustGrown)
{
    TestWindowController controller;
    ASSERT_TRUE(controller.initWithWindowNibPath(write(u"Grown.ui"_s, kLaidOutWindow)));
    QWidget* window = controller.window();
    auto* frame = window->findChild<QWidget*>(u"frame"_s);
    ASSERT_TRUE(frame);
    auto* grown = new QWidget(frame);
    // A plain child widget does not paint its own background by default, so without this the red
    // palette would never show.
    grown->setAutoFillBackground(true);
    QPalette red = grown->palette();
    red.setColor(QPalette::Window, Qt::red);
    grown->setPalette(red);
    // The frame's layout has no margins and the new widget no minimum width yet, so the frame asks
    // for next to no room, and the title, with its stretch of 1, takes the spare width.
    frame->layout()->addWidget(grown);
    controller.showWindow();
    QCoreApplication::processEvents();

    // The frame widens only once its layout's request has been taken up.
    grown->setMinimumWidth(100);
    const QString png = folder.filePath(u"grown.png"_s);
    // No events are processed after the widget grows, so the layout request is still pending and
    // saving the image has to take it up first.
    ASSERT_TRUE(controller.saveWindowImage(png));
    // The frame sits at the left edge with no margins, so once widened to 100 pixels the red
    // widget covers x from 0 to 99. The point at 90 is red only if the new width was applied, and
    // 40 is half the window's height of 80.
    EXPECT_EQ(QImage(png).pixelColor(90, 40), QColor(Qt::red));
}

} // namespace
