// The hang-up key as the application object sees every event: a press of exactly the
// configured key, delivered to a window as the desktop delivers it, hangs up the default
// connection and still reaches the window.

#include "shell/settings_key_tables.h"
#include "shell_fixture.h"

#include "shell/QKApplication.h"
#include "shell/hang_up_key.h"

#include "connections/built_in_defaults.h"
#include "connections/settings_keys.h"
#include "shell/settings_keys.h"

#include "QKTelephony/QKTelephonyNotifications.h"

#include "qt_printers.h"

#include <QKeyEvent>
#include <QMainWindow>
#include <QWindow>

#include <memory>

using namespace velmor::settings;

std::unique_ptr<QApplication> makeTestApplication(int& argc, char** argv)
{
    return std::make_unique<QKApplication>(argc, argv);
}

namespace velmor::test {
namespace {

// Counts the key presses that reach one widget.
class KeyPressCounter final : public QObject {
public:
    explicit KeyPressCounter(QObject* watched) { watched->installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

class HangUpKeyTest : public ShellFixture {
protected:
    HangUpKeyTest()
    {
        // As the program registers them at start, also when an earlier case of this
        // process made the settings store.
        handKeyTablesToSettingsStore();
        defaults().registerDefaults(builtInDefaults());
        storeTestLine(QStringLiteral("Office"));
        startUp();
        application()->setDelegate(controller);
        auto* window = qobject_cast<QMainWindow*>(dialWindow->window());
        field = new QWidget(window);
        field->setFocusPolicy(Qt::StrongFocus);
        window->setCentralWidget(field);
        dialWindow->showDialWindow();
        QApplication::setActiveWindow(window);
        field->setFocus();
        observer = NotificationCenter::defaultCenter().addObserver(QKConnectionClearedEventNotification, nullptr,
                                                                   [this](const Notification&) { ++clearedCalls; });
    }
    ~HangUpKeyTest() override { application()->setDelegate(nullptr); }

    static QKApplication* application() { return static_cast<QKApplication*>(qApp); }

    // A key press as the desktop delivers it: to the window first, which hands it on to
    // its focused widget.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, 0, 0, 0, key == Qt::Key_Escape ? QStringLiteral("\x1b") : QString());
        QCoreApplication::sendEvent(dialWindow->window()->windowHandle(), &event);
    }

    QWidget* field = nullptr;
    int clearedCalls = 0;
    ObserverToken observer;
};

TEST_F(HangUpKeyTest, ExactlyTheKeyHangsUpAndTheEventStillReachesTheFocusedWidget)
{
    struct Case {
        const char* name;
        QString setting; // empty: as built in
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool hangsUp;
    };
    const QList<Case> cases{
        {"Alt+Escape", {}, Qt::Key_Escape, Qt::AltModifier, true},
        {"Escape alone", {}, Qt::Key_Escape, Qt::NoModifier, false},
        {"Alt+Shift+Escape", {}, Qt::Key_Escape, Qt::AltModifier | Qt::ShiftModifier, false},
        {"Ctrl+Alt+Escape", {}, Qt::Key_Escape, Qt::AltModifier | Qt::ControlModifier, false},
        {"Alt+Escape on the keypad", {}, Qt::Key_Escape, Qt::AltModifier | Qt::KeypadModifier, false},
        {"Alt+F1", {}, Qt::Key_F1, Qt::AltModifier, false},
        {"a key of the user's choice", QStringLiteral("Ctrl+F12"), Qt::Key_F12, Qt::ControlModifier, true},
        {"Alt+Escape once another key is chosen", QStringLiteral("Ctrl+F12"), Qt::Key_Escape, Qt::AltModifier, false},
        {"the key turned off", QStringLiteral(""), Qt::Key_Escape, Qt::AltModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setting.isNull())
            defaults().removeObject(HangUpKey);
        else
            defaults().setObject(HangUpKey, Value(c.setting));
        clearedCalls = 0;
        KeyPressCounter reached(dialWindow->window());
        press(c.key, c.modifiers);
        EXPECT_EQ(clearedCalls, c.hangsUp ? 1 : 0);
        EXPECT_EQ(reached.presses, 1) << "the focused window gets the key in any case";
    }
}

TEST(HangUpKeyPress, CapsLockOrAKeyReleaseIsNotThePress)
{
    const QKeyCombination altEscape(Qt::AltModifier, Qt::Key_Escape);
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::AltModifier, QStringLiteral("\x1b"));
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::AltModifier, QStringLiteral("\x1b"));
    EXPECT_TRUE(isHangUpKeyPress(press, altEscape, false));
    EXPECT_FALSE(isHangUpKeyPress(press, altEscape, true));
    EXPECT_FALSE(isHangUpKeyPress(release, altEscape, false));
}

} // namespace
} // namespace velmor::test
