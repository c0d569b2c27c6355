/*
 * Drives the caller cards through a ghost window arbiter and reads back what it made: the window's
 * geometry, the cards' order, their texts, pictures and fade. Time stands still until a test moves
 * the fixture's scheduler, so waits, fade steps and shrink steps fall at exact moments. A
 * dictionary or a contact goes in with a line's uid; whether it replaces that line's card, is
 * dropped or gets a card of its own depends on ranks, call IDs and how far the old card has faded.
 * Tests that run several cases, or change a setting half-way, put a new arbiter in place so that
 * no earlier card takes part.
 */
#include "callwindows_fixture.h"

#include "callwindows/floating_window.h"
#include "callwindows/rounded_rect_path.h"

#include "contacts/Contact.h"
#include "contacts/PhoneNumber.h"

#include <QFontMetrics>

namespace {

using velmor::Dictionary;
using velmor::Value;
using velmor::test::CallWindowsTest;
using velmor::test::encodedPicture;
using ContactView = QKCallerIDGhostWindowContactView;

// A card is its text column plus 158, and the column is at least 200 wide: a short name gives 200
// + 158 = 358. The window adds 20 above and 20 below the 148 high card, hence 188.
TEST_F(CallWindowsTest, ACardIsAsWideAsItsTextsAndTheWindowCentredAroundIt)
{
    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0000"), QStringLiteral("Al")));
    ASSERT_TRUE(window());
    EXPECT_TRUE(window()->isVisible());
    ASSERT_EQ(cards().size(), 1);
    EXPECT_EQ(cards()[0]->size(), QSize(358, 148));
    EXPECT_EQ(window()->geometry(), ghostwindow::centredOnMainScreen(QSize(358, 188)));

    // A name wider than the minimum sets the width.
    const QString longName = QStringLiteral("Maximiliane Rautenstrauch-Oberhollenzer");
    const int nameWidth = QFontMetrics(ghostwindow::systemFont(36, true)).horizontalAdvance(longName);
    // Makes sure the name really is wider than the minimum in the font at hand; at 200 or less the
    // minimum would set the width and the next expectation would test nothing new.
    ASSERT_GT(nameWidth, 200);
    EXPECT_EQ(ContactView::determineWidthWithDictionary(card(QStringLiteral("0001"), longName), 1), nameWidth + 158);
}

TEST_F(CallWindowsTest, TwoLinesGetTwoCardsTheNewestAtTheBottom)
{
    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0000"), QStringLiteral("Al")));
    const QString longName = QStringLiteral("Maximiliane Rautenstrauch-Oberhollenzer");
    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0001"), longName));
    ASSERT_EQ(cardNames(), (QStringList{QStringLiteral("Al"), longName}));
    // The wider card decides: the card for "Al" is stretched to the same width, as the geometries
    // below show.
    const int width = ContactView::determineWidthWithDictionary(card(QStringLiteral("0001"), longName), 0);
    // 20 above, two cards of 148 and 20 below: 20 + 148 + 148 + 20 = 336.
    EXPECT_EQ(window()->size(), QSize(width, 336));
    // Qt counts from the top: the older card lies above the newer one.
    EXPECT_EQ(cards()[0]->geometry(), QRect(0, 20, width, 148));
    // The second card follows without a gap, at 20 + 148 = 168.
    EXPECT_EQ(cards()[1]->geometry(), QRect(0, 168, width, 148));
    EXPECT_EQ(window()->geometry(), ghostwindow::centredOnMainScreen(QSize(width, 336)));
}

// A dictionary without a uid names no line: it must neither take over the card of a
// line whose card is fading (whose uid then reads empty) nor merge with another such card.
TEST_F(CallWindowsTest, CardsWithoutAUidAreCardsOfTheirOwn)
{
    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0000"), QStringLiteral("Line")));
    // Step n comes at 5 + (n - 1) * 0.03 s, so the sixth is at 5.15 s. A step takes about a tenth
    // of the alpha, which leaves roughly 0.4.
    advanceTo(5.0 + 5 * 0.03); // six fade steps: the line's card gives up its uid
    ASSERT_LE(cards()[0]->alphaFactor(), 0.5);

    Dictionary anonymous = card(QString(), QStringLiteral("First"));
    // The key is taken out altogether, so the arbiter meets a missing uid and not just an empty
    // one.
    anonymous.remove(CallerCardKey::uid);
    // "First" would expose a takeover of the fading line's card, "Second" and "Third" a merge with
    // an earlier card that has no uid either.
    for (const QString& name : {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}) {
        anonymous.insert(CallerCardKey::name, name);
        arbiter->showCallerIDGhostWindowForDictionary(anonymous);
    }

    EXPECT_EQ(cardNames(),
              (QStringList{QStringLiteral("Line"), QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}));
    // A renewed card goes back to an alpha of 1.0, so a value still at or below one half shows
    // that the three calls left this card alone.
    EXPECT_LE(cards()[0]->alphaFactor(), 0.5); // still fading
    // Asking for the empty uid must not match the cards without one, nor the fading card whose uid
    // now reads empty.
    EXPECT_FALSE(arbiter->callerIDGhostWindowDisplaysInformationForUid(QString()));
}

// 20,000 characters of name once made a window 794,221 pixels wide.
TEST_F(CallWindowsTest, LongTextsKeepTheCardWithinItsWidthAndEndInAnEllipsis)
{
    // Name, organisation and number are all oversized, so a limit that is missing for one of the
    // three would widen the card.
    const QString huge(20000, QLatin1Char('W'));
    Dictionary dictionary = card(QStringLiteral("0000"), huge);
    dictionary.insert(CallerCardKey::organization, huge);
    dictionary.insert(CallerCardKey::phoneNumber, QString(5000, QLatin1Char('7')));
    arbiter->showCallerIDGhostWindowForDictionary(dictionary);
    ASSERT_EQ(cards().size(), 1);
    // The text column stops growing at 1000, and the usual 158 is added to it.
    EXPECT_EQ(cards()[0]->width(), 1000 + 158);
    EXPECT_EQ(window()->width(), 1000 + 158);
    // The name the card holds is itself cut, to 512 characters at the most; the limit does not
    // apply to the drawing alone.
    EXPECT_LE(cards()[0]->name()->size(), 512);
}

TEST_F(CallWindowsTest, ALineCardGivesWayByRankAndToALaterCall)
{
    struct Case {
        const char* what;
        // An empty optional stands for a dictionary without that value, which is a different case
        // from a rank or call of zero.
        std::optional<std::int64_t> shownRank;
        std::optional<std::int64_t> shownCall;
        std::optional<std::int64_t> newRank;
        std::optional<std::int64_t> newCall;
        bool replaced;
    };
    // Two rows show that the call goes before the rank: call 5 without a rank replaces call 4 of
    // rank 1, while call 4 of rank 1 does not replace call 5 of rank 2.
    const Case cases[] = {
        {"a better rank", 2, {}, 1, {}, true},
        {"an equal rank", 2, {}, 2, {}, true},
        {"a worse rank", 2, {}, 3, {}, false},
        {"no rank over a rank", 2, {}, {}, {}, false},
        {"any rank over none", {}, {}, 7, {}, true},
        {"no rank over none", {}, {}, {}, {}, true},
        {"the same call, worse rank", 1, 4, 2, 4, false},
        {"a later call, no rank", 1, 4, {}, 5, true},
        {"an earlier call, better rank", 2, 5, 1, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new arbiter starts without cards; otherwise the card left by the previous row would
        // compete with this row's "Shown".
        arbiter = std::make_shared<QKGhostWindowArbiter>(environment);
        Dictionary shown = card(QStringLiteral("0000"), QStringLiteral("Shown"), c.shownRank);
        if (c.shownCall)
            shown.insert(CallerCardKey::callID, Value(static_cast<qint64>(*c.shownCall)));
        Dictionary next = card(QStringLiteral("0000"), QStringLiteral("Next"), c.newRank);
        if (c.newCall)
            next.insert(CallerCardKey::callID, Value(static_cast<qint64>(*c.newCall)));
        arbiter->showCallerIDGhostWindowForDictionary(shown);
        arbiter->showCallerIDGhostWindowForDictionary(next);
        // Comparing the whole list also proves that the second dictionary did not get a card
        // beside the first.
        EXPECT_EQ(cardNames(), QStringList{QString::fromLatin1(c.replaced ? "Next" : "Shown")});
    }
}

// Follows one card through its life: a wait of 5 s, eleven fade steps, three shrink steps and the
// removal at the fifteenth step. The view pointer is read up to step 14 and no further, because
// from step 15 on the card is gone from cards().
TEST_F(CallWindowsTest, ACardWaitsFadesShrinksAndGoesAndTheWindowHidesWithIt)
{
    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0000"), QStringLiteral("Al")));
    ContactView* view = cards().value(0);
    ASSERT_TRUE(view);
    // Step n of the fade runs 5 s after the card came, then every 0.03 s.
    const auto step = [](int n) { return 5.0 + (n - 1) * 0.03; };

    scheduler.advance(4.99);
    EXPECT_EQ(view->alphaFactor(), 1.0);
    advanceTo(step(1));
    // Compared with a tolerance, because repeated steps of a tenth are not exact in binary
    // floating point.
    EXPECT_NEAR(view->alphaFactor(), 0.9, 1e-9);
    advanceTo(step(5)); // still more than half visible
    EXPECT_EQ(view->uid(), QStringLiteral("0000"));
    EXPECT_TRUE(arbiter->callerIDGhostWindowDisplaysInformationForUid(QStringLiteral("0000")));
    advanceTo(step(6)); // gives the line up
    EXPECT_EQ(view->uid(), QString());
    EXPECT_FALSE(arbiter->callerIDGhostWindowDisplaysInformationForUid(QStringLiteral("0000")));

    advanceTo(step(11)); // the last fade step; the twelfth is the first shrink
    // Eleven steps of a tenth take 1.0 to about -0.1. The size is still untouched here, since
    // shrinking begins once the fade has passed zero.
    EXPECT_LT(view->alphaFactor(), 0.0);
    EXPECT_EQ(view->height(), 148);
    advanceTo(step(12));
    // A shrink step takes 100 off the width and 50 off the height: 358 by 148 becomes 258 by 98.
    // The window follows with its margins, 98 + 40 = 138.
    EXPECT_EQ(view->size(), QSize(258, 98));
    EXPECT_EQ(window()->size(), QSize(258, 138));
    advanceTo(step(14));
    // The height goes 98, 48 and then would be -2; it is held at 10, and the card goes one step
    // later.
    EXPECT_EQ(view->height(), 10);
    EXPECT_TRUE(window()->isVisible());
    advanceTo(step(15)); // 0.42 s after the fade began
    EXPECT_TRUE(cards().isEmpty());
    EXPECT_FALSE(window()->isVisible());
    // With the last card gone no step may stay scheduled, or it would run for a card that no
    // longer exists.
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // The next call shows the window again, centred for its new size.
    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0001"), QStringLiteral("Bo")));
    EXPECT_TRUE(window()->isVisible());
    // Back at the full 188, so nothing of the shrunken size is carried over to the next call.
    EXPECT_EQ(window()->geometry(), ghostwindow::centredOnMainScreen(QSize(358, 188)));
}

TEST_F(CallWindowsTest, CallerIDDurationSetsTheWait)
{
    velmor::UserDefaults::standard().setObject(QStringLiteral("CallerIDDuration"), 12.5);
    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0000"), QStringLiteral("Al")));
    // 12.49 s is far beyond the usual wait of 5 s, so a card still at full alpha shows that the
    // setting replaced that value; the next 0.01 s completes 12.5 s and brings the first fade
    // step.
    scheduler.advance(12.49);
    EXPECT_EQ(cards().value(0)->alphaFactor(), 1.0);
    scheduler.advance(0.01);
    EXPECT_LT(cards().value(0)->alphaFactor(), 1.0);
}

TEST_F(CallWindowsTest, AFadingCardIsRenewedUntilHalfGoneThenTheLineGetsASecondCard)
{
    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0000"), QStringLiteral("First"), 2));
    // The third step, at 5.06 s, leaves an alpha of about 0.7. The card still holds its line, so
    // the rank rule applies and rank 1 replaces rank 2 in place.
    advanceTo(5.0 + 2 * 0.03); // three fade steps
    EXPECT_LT(cards()[0]->alphaFactor(), 0.8);
    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0000"), QStringLiteral("Better"), 1));
    ASSERT_EQ(cardNames(), QStringList{QStringLiteral("Better")});
    EXPECT_EQ(cards()[0]->alphaFactor(), 1.0);
    // Later times count from the renewal, about 5.06 s, and no longer from the first call.
    const double renewed = scheduler.now().secondsSinceReferenceDate;
    scheduler.advance(4.99);
    EXPECT_EQ(cards()[0]->alphaFactor(), 1.0) << "the full wait starts again";

    advanceTo(renewed + 5.0 + 5 * 0.03); // six fade steps: the line is given up
    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0000"), QStringLiteral("Worse"), 3));
    EXPECT_EQ(cardNames(), (QStringList{QStringLiteral("Better"), QStringLiteral("Worse")}));
}

TEST_F(CallWindowsTest, NothingIsShownWhileCallerIDIsOff)
{
    velmor::UserDefaults::standard().setObject(QStringLiteral("DisplayCallerID"), false);
    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0000"), QStringLiteral("Al")));
    // There is no window at all, not one that exists and is hidden.
    EXPECT_FALSE(window());
}

// Pictures are scaled to fit a square of 128, keeping their proportions and growing if they are
// small. The centre colour tells whether the photo or the application icon was drawn.
TEST_F(CallWindowsTest, PicturesFitTheSquareAndABadOneShowsTheApplicationIcon)
{
    struct Case {
        const char* what;
        std::optional<QByteArray> image; // none: no image key
        QSize drawn;                     // empty: no picture at all
        QColor colour;
    };
    const QColor photo(0x2a, 0x7a, 0xc0);
    const QColor iconColour(0xf0, 0xa0, 0x20);
    // 300 by 600 is scaled by 128 / 600 to 64 by 128, and 200 by 100 by 128 / 100 / 2 to 128 by
    // 64. The 5000 by 8 picture has 40,000 pixels, fewer than the 180,000 of the accepted 300 by
    // 600, so it is not its area that gets it refused.
    const Case cases[] = {
        {"a tall photo", encodedPicture(QSize(300, 600)), QSize(64, 128), photo},
        {"a small photo grows", encodedPicture(QSize(32, 32)), QSize(128, 128), photo},
        {"a JPEG photo", encodedPicture(QSize(200, 100), photo, "JPG"), QSize(128, 64), photo},
        {"no photo", std::nullopt, QSize(128, 128), iconColour},
        {"bytes that are no picture", QByteArray("GIF89a\x01\x00 not really"), QSize(128, 128), iconColour},
        {"a picture far too large", encodedPicture(QSize(5000, 8)), QSize(128, 128), iconColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        arbiter = std::make_shared<QKGhostWindowArbiter>(environment);
        Dictionary dictionary = card(QStringLiteral("0000"), QStringLiteral("Al"));
        if (c.image)
            dictionary.insert(CallerCardKey::image, Value::data(*c.image));
        arbiter->showCallerIDGhostWindowForDictionary(dictionary);
        const QImage drawn = cards().value(0)->image();
        EXPECT_EQ(drawn.size(), c.drawn);
        if (!drawn.isNull()) {
            // The centre lies far from the edges, where scaling could blend the colour. The margin
            // of 8 leaves room for JPEG loss and is small against the distance between the two
            // reds, 0x2a and 0xf0.
            const QColor centre = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
            EXPECT_NEAR(centre.red(), c.colour.red(), 8);
            EXPECT_NEAR(centre.blue(), c.colour.blue(), 8);
        }
    }

    // Without an application icon, a card without a photo has no picture.
    icon.clear();
    arbiter = std::make_shared<QKGhostWindowArbiter>(environment);
    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0000"), QStringLiteral("Al")));
    EXPECT_TRUE(cards().value(0)->image().isNull());
}

// The last argument is the number of lines. From two on, the line's name goes in front of the
// number, provided both are there.
TEST(NumberLine, ShowsTheLineOnlyWhenThereAreSeveral)
{
    const std::optional<QString> number = QStringLiteral("030 1234 56");
    const std::optional<QString> line = QStringLiteral("Office");
    const std::optional<QString> none;
    EXPECT_EQ(ContactView::numberConnectionStringWithPhoneNumber(number, line, 1), number);
    EXPECT_EQ(ContactView::numberConnectionStringWithPhoneNumber(number, line, 2), QStringLiteral("Office:  030 1234 56"));
    EXPECT_EQ(ContactView::numberConnectionStringWithPhoneNumber(number, none, 2), number);
    // An empty text that is present, unlike the last case, where neither value is given and the
    // result is absent.
    EXPECT_EQ(ContactView::numberConnectionStringWithPhoneNumber(none, line, 1), QString());
    // Without a number the line's name stands alone, with no colon or spaces after it.
    EXPECT_EQ(ContactView::numberConnectionStringWithPhoneNumber(none, line, 3), line);
    EXPECT_EQ(ContactView::numberConnectionStringWithPhoneNumber(none, none, 3), none);
}

TEST_F(CallWindowsTest, AFoundContactMakesTheCardOfItsLine)
{
    // Two connections are needed here: with a single one the number would be shown without the
    // line's name.
    addConnection(QStringLiteral("Office"), QStringLiteral("0000"));
    addConnection(QStringLiteral("Home"), QStringLiteral("0001"));
    auto number = std::make_shared<PhoneNumber>();
    number->setNumber(QStringLiteral("+49 30 1234 56"));
    auto contact = Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
        QStringLiteral("Jürgen Groß"), QStringLiteral("Bücher & Co."), {number}, std::nullopt, QStringLiteral("u1"), 1, nullptr);
    // Half as wide as high: scaled by 128 / 80 = 1.6, it becomes the 64 by 128 expected below.
    QImage photo(40, 80, QImage::Format_ARGB32);
    photo.fill(Qt::red);
    contact->setPhoto(photo);

    arbiter->showCallerIDGhostWindowForContact(contact, QStringLiteral("0001"));
    ASSERT_EQ(cards().size(), 1);
    const ContactView* view = cards()[0];
    EXPECT_EQ(view->uid(), QStringLiteral("0001"));
    EXPECT_EQ(view->name(), QStringLiteral("Jürgen Groß"));
    EXPECT_EQ(view->organization(), QStringLiteral("Bücher & Co."));
    EXPECT_EQ(view->number(), QStringLiteral("Home:  +49 30 1234 56"));
    EXPECT_EQ(view->image().size(), QSize(64, 128));

    // Without the organisation setting the card leaves it out.
    velmor::UserDefaults::standard().setObject(QStringLiteral("ContactDescriptionIncludesOrganisation"), false);
    arbiter = std::make_shared<QKGhostWindowArbiter>(environment);
    arbiter->showCallerIDGhostWindowForContact(contact, QStringLiteral("0000"));
    // The organisation is absent, not an empty text, although the contact still has one.
    EXPECT_EQ(cards().value(0)->organization(), std::nullopt);
    EXPECT_EQ(cards().value(0)->number(), QStringLiteral("Office:  +49 30 1234 56"));
}

TEST_F(CallWindowsTest, AFoundContactRanksByItsSource)
{
    // A data source with a fixed priority of 2, which the test expects to find again as the rank
    // of the card.
    class Directory : public ContactDataSource {
    public:
        bool initWithUniqueName(const QString& name, const std::shared_ptr<ContactSearchController>& controller) override
        {
            ContactDataSource::initWithUniqueName(name, controller);
            // Set after the base class has initialised itself, so that whatever it does to the
            // priority cannot replace this value.
            m_searchResultsPriority = 2;
            return true;
        }
    };
    addConnection(QStringLiteral("Office"), QStringLiteral("0000"));
    auto directory = std::make_shared<Directory>();
    directory->initWithUniqueName(QStringLiteral("LDAP"), nullptr);
    auto number = PhoneNumber::phoneNumberWithNumber(QStringLiteral("+49 30 1234 56"), kNumberTypeWork);
    auto contact = Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
        QStringLiteral("Ada"), std::nullopt, {number}, std::nullopt, QStringLiteral("u1"), ContactSourceLDAP, directory);

    arbiter->showCallerIDGhostWindowForContact(contact, QStringLiteral("0000"));
    ASSERT_EQ(cards().size(), 1);
    EXPECT_EQ(cards()[0]->displayPriority(), 2u);
}

TEST_F(CallWindowsTest, FloatingWindowsNeverTakeFocusOrClicks)
{
    addConnection(QStringLiteral("Office"), QStringLiteral("0000"));
    arbiter->connectionFailed(connections[0]);
    // Six seconds end the grace period and bring up the panel. The card has to come afterwards:
    // shown before, it would have faded and gone after 5.42 s, and the visibility check would
    // fail.
    scheduler.advance(6.0);
    ASSERT_TRUE(arbiter->connectionStatusGhostPanel());
    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0000"), QStringLiteral("Al")));

    const QWidget* windows[] = {window(), arbiter->connectionStatusGhostPanel()};
    for (const QWidget* floating : windows) {
        SCOPED_TRACE(floating->windowTitle().toStdString());
        const Qt::WindowFlags flags = floating->windowFlags();
        for (const Qt::WindowType flag :
             {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowTransparentForInput, Qt::WindowDoesNotAcceptFocus})
            EXPECT_TRUE(flags.testFlag(flag)) << std::hex << flag;
        EXPECT_TRUE(floating->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_TRUE(floating->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_TRUE(floating->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(floating->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(floating->isVisible());
        EXPECT_FALSE(floating->isActiveWindow());
    }
}

// With a radius of 20 the first corner starts 20 below the top left, at (0, 20), and ends at (20,
// 0). Its control points lie half a radius from the corner, at (0, 10) and (10, 0).
TEST(RoundedRectPath, CornersAreOneCurveEachFromTheLeftEdgeClockwise)
{
    // Qt's y grows downwards: the box's top is y 0.
    const QPainterPath path = roundedRectPathFromRect(QRectF(0, 0, 100, 50), 20.0f);
    // A move and one cubic curve take four elements, as QPainterPath stores a curve as two control
    // points and an end point; the indexes below rely on them.
    ASSERT_GE(path.elementCount(), 4);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 20));
    EXPECT_TRUE(path.elementAt(1).type == QPainterPath::CurveToElement);
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(0, 10));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(10, 0));
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(20, 0));
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 100, 50));
    EXPECT_EQ(path.currentPosition(), QPointF(0, 20)); // closed where it began
}

} // namespace
