// A number that a start brings (a link clicked while the program was not running) and the
// default line that connects a moment after launch: the number waits for the line and is
// dialled once, or after the patience runs out with whatever line there is.

#include "shell_fixture.h"

#include "qt_printers.h"

namespace velmor::test {
namespace {

class HeldStartCallTest : public ShellFixture {
protected:
    // The program's start with a URL among its arguments, up to the end of launch.
    void startWithURL(const QString& url)
    {
        AppController::Platform platform = fakePlatform();
        platform.scheduler = &calls;
        ASSERT_TRUE(initController(services(), std::move(platform)));
        controller->setMainMenu(loadMainMenu());
        controller->holdCallsUntilConnected();
        controller->handleGetURLEvent(url);
        controller->applicationWillFinishLaunching();
        controller->applicationDidFinishLaunching();
        calls.advance(0);
    }

    std::shared_ptr<QKTelephonyConnection> line() const
    {
        return QKConnectionManager::sharedInstance()->connectionList().connections().value(0);
    }

    ManualScheduler calls;
};

TEST_F(HeldStartCallTest, TheNumberWaitsForTheDefaultLineAndIsDialledOnce)
{
    storeTestLine(QStringLiteral("Office"), QStringLiteral("pending"));
    startWithURL(QStringLiteral("tel:+49301234"));
    ASSERT_TRUE(line());
    EXPECT_TRUE(dialWindow->dialled().isEmpty()) << "the line is still connecting";

    line()->connectionSucceeded();
    EXPECT_TRUE(dialWindow->dialled().isEmpty()) << "not from inside the line's change of state";
    calls.advance(0);
    EXPECT_EQ(dialWindow->dialled(), QStringList{QStringLiteral("+49301234")});

    // Once: the line going down and up again dials nothing more, and the patience's end
    // does not dial it a second time.
    line()->disconnect();
    line()->connectionSucceeded();
    calls.advance(AppController::kStartupCallPatienceSeconds + 1);
    EXPECT_EQ(dialWindow->dialled().size(), 1);

    // Later numbers go to the dial window at once.
    controller->handleGetURLEvent(QStringLiteral("tel:555"));
    EXPECT_EQ(dialWindow->dialled(), (QStringList{QStringLiteral("+49301234"), QStringLiteral("555")}));
}

TEST_F(HeldStartCallTest, WithoutALineTheNumberGoesToTheDialWindowWhenThePatienceEnds)
{
    storeTestLine(QStringLiteral("Office"), QStringLiteral("pending"));
    startWithURL(QStringLiteral("tel:+49301234"));
    calls.advance(AppController::kStartupCallPatienceSeconds - 0.5);
    EXPECT_TRUE(dialWindow->dialled().isEmpty());
    calls.advance(1);
    // The dial window tells the user that no line can dial it.
    EXPECT_EQ(dialWindow->dialled(), QStringList{QStringLiteral("+49301234")});
    line()->connectionSucceeded();
    calls.advance(0);
    EXPECT_EQ(dialWindow->dialled().size(), 1);
}

TEST_F(HeldStartCallTest, ALineThatIsUpAtOnceDialsAtOnce)
{
    storeTestLine(QStringLiteral("Office"));
    startWithURL(QStringLiteral("tel:+49301234"));
    EXPECT_EQ(dialWindow->dialled(), QStringList{QStringLiteral("+49301234")});
    EXPECT_EQ(calls.pendingCount(), 0u) << "nothing waits any more";
}

} // namespace
} // namespace velmor::test
