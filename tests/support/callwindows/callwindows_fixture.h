#pragma once

// A private world for the floating windows: an arbiter with the manual scheduler, a list
// of connections the test makes, an application whose active state the test sets, a
// generated application icon and settings of their own.

#include "qt_printers.h"

#include "callwindows/QKCallerIDGhostWindow.h"
#include "callwindows/QKConnectionStatusGhostPanel.h"
#include "callwindows/QKGhostWindowArbiter.h"
#include "callwindows/caller_card_keys.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/mutable_dictionary.h"
#include "core/scheduler.h"
#include "core/user_defaults.h"
#include "fresh_defaults.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace velmor::test {

// A picture of `size` in one colour, encoded as `format`.
inline QByteArray encodedPicture(QSize size, QColor colour = QColor(0x2a, 0x7a, 0xc0), const char* format = "PNG")
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class CallWindowsTest : public testing::Test {
protected:
    CallWindowsTest()
    {
        // Settings of this case alone: a domain that no other case of the process wrote.
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        useFreshStandardDefaults(
            QStringLiteral("CallWindowsTest.%1.%2").arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name())));
        auto env = std::make_shared<GhostWindowEnvironment>();
        env->scheduler = &scheduler;
        env->connections = [this] { return connections; };
        env->applicationIsActive = [this] { return active; };
        env->applicationIcon = [this] { return icon; };
        environment = env;
        arbiter = std::make_shared<QKGhostWindowArbiter>(environment);
    }
    ~CallWindowsTest() override { arbiter.reset(); }

    // A listed connection with that name, identifier and number.
    std::shared_ptr<QKTelephonyConnection> addConnection(const QString& name, const QString& number)
    {
        auto connection = std::make_shared<QKTelephonyConnection>();
        connection->initWithConfiguration(
            MutableDictionary::create(
                {{QStringLiteral("name"), name}, {QStringLiteral("connectionID"), QString(QStringLiteral("ID-") + name)}}),
            nullptr);
        connection->setConnectionNumber(number);
        connections.append(connection);
        return connection;
    }

    static Dictionary card(const QString& uid, const QString& name, std::optional<std::int64_t> priority = std::nullopt)
    {
        Dictionary dictionary;
        dictionary.insert(CallerCardKey::uid, uid);
        dictionary.insert(CallerCardKey::name, name);
        dictionary.insert(CallerCardKey::phoneNumber, QStringLiteral("030 1234 56"));
        if (priority)
            dictionary.insert(CallerCardKey::searchResultsPriority, Value(static_cast<qint64>(*priority)));
        return dictionary;
    }

    // Moves the manual clock to `seconds` after the fixture began, a hair past it, so a
    // step due exactly then runs whatever the rounding of the sums of steps.
    void advanceTo(double seconds) { scheduler.advance(seconds + 1e-6 - scheduler.now().secondsSinceReferenceDate); }

    QKCallerIDGhostWindow* window() const { return arbiter->callerIDGhostWindow(); }
    QList<QKCallerIDGhostWindowContactView*> cards() const
    {
        return window() ? window()->contentView()->contactViews() : QList<QKCallerIDGhostWindowContactView*>();
    }
    // The card names, oldest first.
    QStringList cardNames() const
    {
        QStringList names;
        for (const QKCallerIDGhostWindowContactView* view : cards())
            names.append(view->name().value_or(QStringLiteral("<none>")));
        return names;
    }

    ManualScheduler scheduler;
    ConnectionList::Connections connections;
    bool active = true;
    QByteArray icon = encodedPicture(QSize(64, 64), QColor(0xf0, 0xa0, 0x20));
    std::shared_ptr<const GhostWindowEnvironment> environment;
    std::shared_ptr<QKGhostWindowArbiter> arbiter;
};

} // namespace velmor::test
