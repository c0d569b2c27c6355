// The program's interface on a private session bus, as other programs see it: its live
// introspection declares exactly what resources/org.velmor.Velmor.Calls.xml declares,
// every argument named, and the results come back as declared.

#include "system/scripting_bus.h"

#include "file_contents.h"
#include "process_session_bus.h"
#include "qt_printers.h"
#include "test_environment.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

using namespace velmor;
using test::PrivateBus;

// The elements of the interface `name` in an introspection document, one line each with
// its attributes sorted; comments and blanks do not count.
QStringList interfaceOf(const QString& xml, const QString& name)
{
    QStringList lines;
    QXmlStreamReader reader(xml);
    // 0 outside, 1 in the interface element itself and one more for each level below. It is back
    // at 0 after the closing tag, so the other interfaces of a live document, such as the standard
    // D-Bus ones, are passed over.
    int depth = 0; // inside the interface
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (depth == 0 && reader.name() == QLatin1String("interface") && reader.attributes().value(QLatin1String("name")) == name)
                depth = 1;
            else if (depth > 0)
                ++depth;
            if (depth == 0)
                continue;
            QStringList attributes;
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                attributes.append(attribute.name().toString() + u'=' + attribute.value().toString());
            // The order of attributes means nothing in XML, so it must not make two documents
            // differ. The order of the elements is kept and does count.
            attributes.sort();
            // The indentation keeps the nesting in the comparison. An arg in a method stands at
            // depth 3 and gets two blanks: type="s" name="url" becomes "  arg name=url type=s".
            lines.append(QString(depth - 1, u' ') + reader.name().toString() + u' ' + attributes.join(u' '));
        } else if (reader.isEndElement() && depth > 0) {
            // The reader reports an end for self-closing elements too, so each increment is
            // undone.
            --depth;
        }
    }
    // A syntax error also ends the loop, and the lines gathered so far would look like a shorter
    // interface.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return lines;
}

// Returns fixed texts, so that a result read over the bus can be told from a default value.
class Commands final : public ScriptingCommands {
public:
    void makeCall(const QString& destination) override { calls.append(destination); }
    void hangUp() override {}
    QString getLastCallersNumber() override { return QStringLiteral("+49 30 1234"); }
    QString getVersion() override { return QStringLiteral("1.2"); }
    void openURL(const QString&) override {}
    void dialSelection() override {}
    void showDialWindow() override {}
    QStringList calls;
};

// Goes through the shared bus, so its address is in the environment before the test first asks for
// QDBusConnection::sessionBus().
PrivateBus& sessionBus()
{
    return test::processSessionBus();
}

TEST(ScriptingBusIntrospection, EqualsTheDeclaredInterface)
{
    if (!sessionBus().isRunning())
        GTEST_SKIP() << "no private session bus: " << sessionBus().failure().toStdString();
    // Outlives `published`, which was given a reference to it.
    Commands commands;
    const std::unique_ptr<ScriptingBus> published = ScriptingBus::publish(commands);
    ASSERT_TRUE(published);

    const QString declared =
        QString::fromUtf8(test::readFile(test::sourceDir() + QStringLiteral("/resources/org.velmor.Velmor.Calls.xml")));
    const QStringList expected = interfaceOf(declared, kScriptingInterface);
    // A missing file or a wrong interface name would give an empty list, and two empty lists would
    // compare equal below.
    ASSERT_FALSE(expected.isEmpty());
    for (const QString& line : expected) {
        if (line.trimmed().startsWith(QLatin1String("arg "))) {
            // Matches the form interfaceOf writes, where a blank precedes each attribute.
            EXPECT_TRUE(line.contains(QLatin1String(" name="))) << "an argument without a name: " << line.toStdString();
        }
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    // The connection calls its own unique name, which QtDBus delivers within the process, so the
    // blocking call can be answered in this thread.
    const QDBusReply<QString> live = bus.call(QDBusMessage::createMethodCall(
        bus.baseService(), kScriptingObjectPath, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
    ASSERT_TRUE(live.isValid()) << live.error().message().toStdString();
    EXPECT_EQ(interfaceOf(live.value(), kScriptingInterface), expected);

    QDBusInterface calls(bus.baseService(), kScriptingObjectPath, kScriptingInterface, bus);
    // QDBusReply<QString> accepts only a reply that carries a string; with another type the value
    // stays empty and the comparison fails.
    const QDBusReply<QString> version = calls.call(QStringLiteral("GetVersion"));
    EXPECT_EQ(version.value(), QStringLiteral("1.2"));
    const QDBusReply<QString> number = calls.call(QStringLiteral("GetLastCallersNumber"));
    EXPECT_EQ(number.value(), QStringLiteral("+49 30 1234"));
}

} // namespace
