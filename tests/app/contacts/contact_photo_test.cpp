// Contact pictures from the address book and from the call history: a camera photograph is
// decoded in the size the caller card shows, stored in that size, and a picture whose file
// claims an enormous size is not decoded at all.

#include "contacts/contact_history_archive.h"
#include "contacts/contact_photo.h"

#include "qt_printers.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// A 4000 x 3000 photograph as a camera writes it: JPEG.
const QImage& cameraPhoto()
{
    static const QImage image = [] {
        QImage made(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&made);
        QLinearGradient gradient(0, 0, 4000, 3000);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        painter.fillRect(made.rect(), gradient);
        return made;
    }();
    return image;
}

std::shared_ptr<Contact> contactOf(const QString& uid)
{
    return Contact::contactWithNameNumberUidSourceTypeDataSource(QStringLiteral("Pat Photo"), QStringLiteral("+1 555 0100"), uid,
                                                                 ContactSourceAddressBook, nullptr);
}

QSize pngSize(const QByteArray& data)
{
    return QImage::fromData(data, "PNG").size();
}

} // namespace

TEST(ContactPhoto, APhotographIsShownAndStoredInTheCardsSize)
{
    const QByteArray jpeg = encoded(cameraPhoto(), "JPEG");
    const auto contact = contactOf(QStringLiteral("camera"));
    contact->setPhotoData(jpeg);
    EXPECT_EQ(contact->photo().size(), QSize(256, 192));
    const QByteArray png = contact->photoPNGData();
    EXPECT_EQ(pngSize(png), QSize(256, 192));

    const QList<std::shared_ptr<Contact>> read = unarchiveContacts(archiveContacts({contact}));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0]->photo().size(), QSize(256, 192));
    EXPECT_EQ(read[0]->photoPNGData(), png); // written again as it was read
}

// A history written before pictures were made smaller holds the photograph whole: it is
// read without decoding it, shown in the card's size and stored in that size again.
TEST(ContactPhoto, AWholePhotographInTheHistoryIsStoredSmallerAgain)
{
    const auto old = contactOf(QStringLiteral("history"));
    old->setPhoto(cameraPhoto());
    const QByteArray history = archiveContacts({old});
    ASSERT_GT(history.size(), 100 * 1024);

    const QList<std::shared_ptr<Contact>> read = unarchiveContacts(history);
    ASSERT_EQ(read.size(), 1);
    EXPECT_TRUE(read[0]->hasPhoto());
    const QList<std::shared_ptr<Contact>> again = unarchiveContacts(archiveContacts(read));
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(pngSize(again[0]->photoPNGData()), QSize(256, 192));
    EXPECT_EQ(read[0]->photo().size(), QSize(256, 192));
}

TEST(ContactPhoto, SizesThatAreKeptAndRefused)
{
    const struct {
        const char* what;
        QSize picture;
        const char* format;
        QSize shown; // 0 x 0: no picture
    } cases[] = {
        {"small: as it is", QSize(40, 30), "PNG", QSize(40, 30)},
        {"tall", QSize(300, 1200), "PNG", QSize(64, 256)},
        {"at the limit", QSize(8192, 4), "PNG", QSize(256, 1)},
        {"over the source limit", QSize(8193, 4), "PNG", QSize(0, 0)},
        {"over the limit in height", QSize(2, 9000), "JPEG", QSize(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::green);
        const QByteArray data = encoded(picture, c.format);
        EXPECT_EQ(contactPhotoFromData(data).size(), c.shown);
        EXPECT_EQ(contactPhotoDataSize(data).has_value(), !c.shown.isEmpty());
        const auto contact = contactOf(QStringLiteral("sizes"));
        contact->setPhotoData(data);
        EXPECT_EQ(contact->photo().size(), c.shown);
    }
    EXPECT_TRUE(contactPhotoFromData(QByteArray("no picture")).isNull());
}
