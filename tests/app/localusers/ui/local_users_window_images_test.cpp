// The Local Users window's main states as PNG files under <build>/window-images: three
// colleagues, one of them ringing with the pick-up pill (and selected), and the made-up
// colleagues of the screenshot mode.

#include "local_users_window_fixture.h"
#include "wait_until.h"
#include "window_images.h"

#include "localusers/BJHash.h"

#include "foundation/process_info.h"

#include "core/property_list.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace velmor::test {
namespace {

using LocalUsersWindowImages = LocalUsersWindowFixture;

// A face of a single colour, as PNG file data.
QByteArray face(QColor colour, QSize size = QSize(48, 48))
{
    // The corners outside the ellipse stay transparent. The eyes are placed by fractions of the
    // size, so the face looks alike at other sizes.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(QPointF(0, 0), QSizeF(size)));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(size.width() * 0.28, size.height() * 0.3, size.width() * 0.12, size.height() * 0.12));
    painter.drawEllipse(QRectF(size.width() * 0.6, size.height() * 0.3, size.width() * 0.12, size.height() * 0.12));
    painter.end();
    QByteArray data;
    // The buffer writes straight into `data`, which is why `data` can be returned without asking
    // the buffer for it.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// The cache is filled before Cleo appears, because her announcement carries only the hash of her
// picture, not the picture. Two images come out of one window: first with no row selected, then
// with Cleo's.
TEST_F(LocalUsersWindowImages, ThreeColleaguesOneRingingWithThePill)
{
    // Cleo's picture is known already: it is in the picture cache.
    const QByteArray cleo = face(QColor(0xd0, 0x60, 0x40));
    server->startBonjourServer();
    BonjourWindowController& window = open(QSize(360, 160));
    QDir().mkpath(home.path() + u"/cache/pictures"_s);
    BJCache cache;
    cache.initWithPath(home.path() + u"/cache/pictures"_s);
    // The key is the same hash that Cleo announces as hash_pic below; with another key her picture
    // would not be found here.
    cache.setData(cleo, BJHash::fullHashOfData(cleo));

    // Ada has one line in a call with a named party and one that rings out without a name, so her
    // row shows two states.
    appear(u"ada@a/1"_s, {"name=Ada Lovelace", "conn0001_number=+4930111", "conn0001_default=YES", "conn0001_state=connected",
                          "conn0001_name=Charles Babbage", "conn0002_number=+4930112", "conn0002_state=ringout"});
    // The first line names the test plug-in and a service, which the pill needs besides the
    // ringing. The second is only the default line and has no state.
    appear(u"cleo@c/1"_s, {"name=Cleo Maier", "hash_pic=" + BJHash::fullHashOfData(cleo).toUtf8(), "conn0001_number=+4930301",
                           "conn0001_pluginID=" + kTestLine, "conn0001_serviceID=svc-c", "conn0001_state=ringing",
                           "conn0001_name=+49 40 555 1234", "conn0002_number=+4930302", "conn0002_default=YES"});
    appear(u"bob@b/1"_s, {"name=Bob Young", "conn0001_number=+4930201", "conn0001_default=YES", "conn0001_state=idle"});
    ASSERT_EQ(window.numberOfRows(), 3);
    // The cell notes its pills while it draws, so the rectangles can be asked for only after
    // painting.
    paint();
    ASSERT_TRUE(window.cell().mouseOverRects().contains(u"cleo@c/1"_s)) << "the ringing line can be picked up";
    renderWindow(window, u"local-users-window"_s);

    // Rows go by name, not by arrival: Ada, Bob, Cleo. Row 2 is therefore Cleo, though Bob
    // appeared last.
    window.contactView()->selectRow(2);
    renderWindow(window, u"local-users-window-selected"_s);
}

// No colleague is announced here; the three rows come from a property list. The setting, the
// picture and the list are all in place before the window opens.
TEST_F(LocalUsersWindowImages, TheScreenshotModesMadeUpColleagues)
{
    UserDefaults::standard().setObject(u"EnableBonjourWindowScreenshotMode"_s, Value(true));
    const QString folder = QKFoundation::pathOfLibraryApplicationSupportSubfolder();
    QDir().mkpath(folder);
    const QString picture = home.path() + u"/face.png"_s;
    {
        // The block closes the file, so the whole picture is on disk before the window gets its
        // path.
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(face(QColor(0x40, 0x90, 0x50)));
    }
    // Only the first entry has a picture path, and the wait below relies on that entry being row
    // 0. The last has no contactName, as an idle line has no other party.
    const Array entries{
        Value(Dictionary{{u"remoteUser"_s, u"Dana Scully"_s},
                         {u"connectionState"_s, u"ringing"_s},
                         {u"contactName"_s, u"Fox Mulder"_s},
                         {u"remoteUserImagePath"_s, picture}}),
        Value(Dictionary{
            {u"remoteUser"_s, u"Walter Skinner"_s}, {u"connectionState"_s, u"connected"_s}, {u"contactName"_s, u"Assistant Director"_s}}),
        Value(Dictionary{{u"remoteUser"_s, u"John Doggett"_s}, {u"connectionState"_s, u"idle"_s}}),
    };
    ASSERT_TRUE(PropertyList::writeFile(folder + u"/fakeBonjourListConfiguration.plist"_s, Value(entries), PropertyListFormat::Xml,
                                        QFile::ReadOwner | QFile::WriteOwner));
    BonjourWindowController& window = open(QSize(360, 160));
    ASSERT_EQ(window.numberOfRows(), 3);
    // Pictures are decoded off the main thread: the row gets its picture a moment later.
    EXPECT_TRUE(waitUntil([&] { return !window.contactAtIndex(0)->photo().isNull(); }));
    renderWindow(window, u"local-users-window-screenshot-mode"_s);
}

} // namespace
} // namespace velmor::test
