// Renders the floating windows' main states to PNG files for a reviewer to look at:
// <build>/screenshots/callwindows/*.png, each window drawn on a plain desktop-like
// background ("ctest -R CallWindowsScreenshots").

#include "callwindows_fixture.h"

#include "test_environment.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace {

using velmor::Dictionary;
using velmor::Value;

// Each test builds one state through the arbiter and saves a picture of it. The assertions cover
// only that a window exists and that its file was written; how it looks is left to the person who
// opens the file.
class CallWindowsScreenshots : public velmor::test::CallWindowsTest {
protected:
    static QString folder() { return velmor::test::buildDir() + QStringLiteral("/screenshots/callwindows"); }

    // The window on a background 40 points larger each way, saved as `name`.png.
    static void save(QWidget& window, const char* name)
    {
        ASSERT_TRUE(QDir().mkpath(folder()));
        // Renders the widget itself and not the screen, so nothing of a real desktop gets into the
        // picture.
        const QPixmap shot = window.grab();
        // 80 more each way leaves a border of 40 on every side, which is why the shot is drawn at
        // (40, 40). A new QImage holds undefined pixels until the gradient fills it.
        QImage canvas(shot.size() + QSize(80, 80), QImage::Format_ARGB32);
        QPainter painter(&canvas);
        QLinearGradient gradient(0, 0, canvas.width(), canvas.height());
        gradient.setColorAt(0, QColor(0x9c, 0xb4, 0xc8));
        gradient.setColorAt(1, QColor(0xe4, 0xe8, 0xd8));
        painter.fillRect(canvas.rect(), gradient);
        painter.drawPixmap(40, 40, shot);
        // The painter has to let go of the image before it is saved.
        painter.end();
        const QString path = folder() + u'/' + QString::fromLatin1(name) + QStringLiteral(".png");
        ASSERT_TRUE(canvas.save(path)) << path.toStdString();
    }

    // A portrait: a head and shoulders on a soft background.
    static QByteArray portrait()
    {
        QImage image(240, 300, QImage::Format_ARGB32);
        image.fill(QColor(0xd8, 0xc8, 0xb0));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x35, 0x4a, 0x6e));
        // The circle reaches down to y 390, beyond the image's 300, so only its upper part is
        // seen, as shoulders.
        painter.drawEllipse(QRectF(20, 190, 200, 200));
        painter.setBrush(QColor(0xe8, 0xb8, 0x98));
        // The head ends at 60 + 130 = 190, exactly where the shoulders begin.
        painter.drawEllipse(QRectF(70, 60, 100, 130));
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // A full card: name, organisation, line, number and photo, with umlauts and an ampersand to
    // show how such characters are drawn.
    Dictionary jurgen() const
    {
        Dictionary dictionary = card(QStringLiteral("0000"), QStringLiteral("Jürgen Groß"), 1);
        dictionary.insert(CallerCardKey::organization, QStringLiteral("Bücher & Söhne GmbH"));
        dictionary.insert(CallerCardKey::connectionName, QStringLiteral("Office"));
        dictionary.insert(CallerCardKey::phoneNumber, QStringLiteral("+49 30 1234 5678"));
        dictionary.insert(CallerCardKey::image, Value::data(portrait()));
        return dictionary;
    }
};

// The second connection is there for the number line, which names the line only when there are
// several.
TEST_F(CallWindowsScreenshots, OneCardWithAPhoto)
{
    addConnection(QStringLiteral("Office"), QStringLiteral("0000"));
    addConnection(QStringLiteral("Home"), QStringLiteral("0001"));
    arbiter->showCallerIDGhostWindowForDictionary(jurgen());
    ASSERT_TRUE(window());
    save(*window(), "caller-card-with-photo");
}

TEST_F(CallWindowsScreenshots, TwoCards)
{
    addConnection(QStringLiteral("Office"), QStringLiteral("0000"));
    addConnection(QStringLiteral("Home"), QStringLiteral("0001"));
    arbiter->showCallerIDGhostWindowForDictionary(jurgen());
    // Another uid, so this card does not compete with the first. It comes later and therefore lies
    // below, and having no photo it shows the application icon.
    Dictionary second = card(QStringLiteral("0001"), QStringLiteral("unknown caller"));
    second.insert(CallerCardKey::connectionName, QStringLiteral("Home"));
    second.insert(CallerCardKey::phoneNumber, QStringLiteral("0171 555 0199"));
    arbiter->showCallerIDGhostWindowForDictionary(second);
    save(*window(), "caller-cards-two-lines");
}

TEST_F(CallWindowsScreenshots, ACardWithoutAPhotoShowsTheApplicationIcon)
{
    Dictionary dictionary = card(QStringLiteral("0000"), QStringLiteral("Al"));
    // Looks like markup on purpose: the picture shows whether the tags and the ampersand are drawn
    // as plain characters.
    dictionary.insert(CallerCardKey::organization, QStringLiteral("<b>Not bold</b> & plain"));
    arbiter->showCallerIDGhostWindowForDictionary(dictionary);
    save(*window(), "caller-card-without-photo");
}

TEST_F(CallWindowsScreenshots, ACardWithLongTextsEndsThemInEllipses)
{
    // 308 characters, below the 512 a name may keep, so it is the limit on the width that has to
    // cut it. If "the end" can be read in the picture, the name was not shortened.
    Dictionary dictionary = card(QStringLiteral("0000"), QString(300, QLatin1Char('M')) + QStringLiteral(" the end"));
    // Forty repeats give 520 characters here and 480 in the number, so these two lines need an
    // ellipsis as well.
    dictionary.insert(CallerCardKey::organization, QStringLiteral("Organisation ").repeated(40));
    dictionary.insert(CallerCardKey::phoneNumber, QStringLiteral("+49 30 1234 ").repeated(40));
    arbiter->showCallerIDGhostWindowForDictionary(dictionary);
    save(*window(), "caller-card-long-texts");
}

TEST_F(CallWindowsScreenshots, ACardWithoutAnyPicture)
{
    // Has to come before the card is shown: without a photo the card would otherwise fall back to
    // the icon.
    icon.clear();
    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0000"), QStringLiteral("Al")));
    save(*window(), "caller-card-without-picture");
}

TEST_F(CallWindowsScreenshots, TheConnectionStatusPanel)
{
    const auto office = addConnection(QStringLiteral("Office"), QStringLiteral("0000"));
    // The lower-case name shows the sorting: without regard to case it stands above "Office", by
    // character code it would stand below.
    const auto home = addConnection(QStringLiteral("home line"), QStringLiteral("0001"));
    arbiter->connectionFailed(office);
    arbiter->connectionClosed(home);
    // Ends the grace period, so that both lines appear on one panel.
    scheduler.advance(6.0);
    ASSERT_TRUE(arbiter->connectionStatusGhostPanel());
    save(*arbiter->connectionStatusGhostPanel(), "connection-status-panel");
}

} // namespace
