// The crash test of an unknown operation sent through the event loop: the application
// object's boundary logs the platform's exception and the loop goes on.

#include "shell/AppController.h"

#include "captured_stderr.h"

#include <QCoreApplication>

namespace velmor::test {
namespace {

TEST(EventLoopBoundary, AnUnknownOperationSentLaterIsLoggedAndTheLoopGoesOn)
{
    const auto controller = std::make_shared<AppController>();
    CapturedStderr captured;
    controller->attemptToCrash(30);
    EXPECT_TRUE(captured.linesContaining(QStringLiteral("Caught exception")).isEmpty()) << "sent later, not at once";
    QCoreApplication::processEvents();
    const QStringList caught = captured.linesContaining(QStringLiteral(
        "Caught exception: NSInvalidArgumentException / -[AppController string]: unrecognized selector sent to instance 0x"));
    EXPECT_EQ(caught.size(), 1) << captured.text().toStdString();
}

} // namespace
} // namespace velmor::test
