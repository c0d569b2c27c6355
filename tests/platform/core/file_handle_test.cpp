/*
 * Checks a file handle over a socket pair: background reads reported to observers, the lifetime of
 * handle and observation, and writes after the peer has gone. A background request is answered
 * later by a notification, so the tests ask first and then wait in waitUntil() until the callback
 * has left its mark. The observation returned by addObserver() must be kept, since dropping it
 * ends the reports.
 */
#include "core/exception.h"
#include "core/file_handle.h"

#include "wait_until.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

using velmor::FileHandle;
using velmor::FileHandleEvent;
using velmor::FileHandleNotification;
using velmor::test::waitUntil;

namespace {

// A connected pair of stream sockets: the handle under test on one end, the test on the other.
class FileHandleTest : public testing::Test {
protected:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        // With true the handle takes over the descriptor and closes it when it is destroyed; the
        // fixture closes only the peer.
        handle = FileHandle::create(fds[0], true);
        peer = fds[1];
    }
    void TearDown() override
    {
        if (peer >= 0)
            ::close(peer);
    }
    void closePeer()
    {
        ::close(peer);
        // Keeps TearDown() from closing the same number again, which might by then belong to
        // another file.
        peer = -1;
    }

    std::shared_ptr<FileHandle> handle;
    int peer = -1;
};

TEST_F(FileHandleTest, ReportsEachReadOnceAndAnEmptyItemAtTheEndOfTheStream)
{
    std::vector<std::optional<QByteArray>> reads;
    const auto observation = handle->addObserver(FileHandleEvent::ReadCompletion, [&](const FileHandleNotification& n) {
        EXPECT_EQ(n.handle, handle.get());
        reads.push_back(n.data);
    });
    ASSERT_EQ(::write(peer, "abc", 3), 3);
    handle->readInBackgroundAndNotify();
    ASSERT_TRUE(waitUntil([&] { return reads.size() == 1; }));
    EXPECT_EQ(reads[0], QByteArray("abc"));

    ASSERT_EQ(::write(peer, "d", 1), 1);
    QCoreApplication::processEvents(); // no read asked for: nothing is reported
    EXPECT_EQ(reads.size(), 1u);

    closePeer();
    handle->readInBackgroundAndNotify();
    ASSERT_TRUE(waitUntil([&] { return reads.size() == 2; }));
    // The byte written before the close still arrives first; only the next read reports the end.
    EXPECT_EQ(reads[1], QByteArray("d"));
    handle->readInBackgroundAndNotify();
    ASSERT_TRUE(waitUntil([&] { return reads.size() == 3; }));
    // An empty array, not nullopt: the end of the stream is data of length zero.
    EXPECT_EQ(reads[2], QByteArray());
}

TEST_F(FileHandleTest, AnObserverMayDropTheLastReferenceToTheReportingHandle)
{
    bool reported = false;
    auto observation = handle->addObserver(FileHandleEvent::ReadCompletion, [&](const FileHandleNotification&) {
        reported = true;
        // Drops the fixture's reference while the handle is still in the middle of reporting.
        handle.reset();
    });
    ASSERT_EQ(::write(peer, "x", 1), 1);
    handle->readInBackgroundAndNotify();
    ASSERT_TRUE(waitUntil([&] { return reported; }));
    EXPECT_EQ(handle, nullptr);
    // The descriptor was closed with the handle: the peer sees the end of the stream.
    char c;
    EXPECT_EQ(::read(peer, &c, 1), 0);
}

TEST_F(FileHandleTest, AnEndedObservationHearsNothingMore)
{
    int reports = 0;
    auto observation = handle->addObserver(FileHandleEvent::DataAvailable, [&](const FileHandleNotification&) { ++reports; });
    int otherReports = 0;
    // The second observer proves that the event was delivered, which gives the first one's zero
    // its meaning.
    const auto other = handle->addObserver(FileHandleEvent::DataAvailable, [&](const FileHandleNotification&) { ++otherReports; });
    observation.reset();
    ASSERT_EQ(::write(peer, "x", 1), 1);
    handle->waitForDataInBackgroundAndNotify();
    ASSERT_TRUE(waitUntil([&] { return otherReports == 1; }));
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(handle->availableData(), QByteArray("x"));
}

// Writing to a socket whose peer is closed raises SIGPIPE by default, which ends a process; here
// the failure must come back as an Exception.
TEST_F(FileHandleTest, AWriteToAClosedPeerRaisesInsteadOfKillingTheProcess)
{
    handle->writeData("fine");
    closePeer();
    EXPECT_THROW(
        {
            for (int i = 0; i < 4; ++i)
                handle->writeData(QByteArray(64 * 1024, 'x'));
        },
        velmor::Exception);
    handle->closeFile();
    EXPECT_EQ(handle->fileDescriptor(), -1);
    try {
        handle->writeData("x");
        FAIL() << "a closed handle wrote";
    } catch (const velmor::Exception& e) {
        EXPECT_EQ(e.name(), FileHandle::OperationException);
    }
}

} // namespace
