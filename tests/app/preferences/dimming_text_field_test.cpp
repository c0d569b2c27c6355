// QKTextField: the colour shown in each state, the derived disabled colour, the natural
// size, and its making by the interface-file loader.

#include "preferences/QKTextField.h"

#include "file_contents.h"
#include "ui/interface_file.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using velmor::InterfaceFile;

// Compares at 8 bits a component, as the colours are shown.
::testing::AssertionResult sameColor(const QColor& actual, const QColor& expected)
{
    // QColor's own comparison also takes in the colour spec and the 16-bit components, so a red
    // made from HSV would differ from the same red made from RGB. rgba() converts both sides to
    // 8-bit RGB with alpha first.
    if (actual.rgba() == expected.rgba())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name(QColor::HexArgb).toStdString() << " is not "
                                         << expected.name(QColor::HexArgb).toStdString();
}

// A field with black text on a white background that it does not draw.
std::unique_ptr<QKTextField> blackOnWhite(bool drawsBackground)
{
    // The field gets no parent, so the returned pointer is its only owner. No disabled colour is
    // set here, which the drawn-background test below relies on.
    auto field = std::make_unique<QKTextField>(QStringLiteral("Trunk line"));
    field->setDrawsBackground(drawsBackground);
    field->setBackgroundColor(Qt::white);
    field->setTextColor(Qt::black);
    return field;
}

TEST(DimmingTextField, WithoutBackgroundDimsToHalfwayAndBack)
{
    // The disabled colour is derived when the field is made, from the colours it inherits.
    QWidget parent;
    // The parent needs its colours before the field is made. A palette set later would come after
    // the derivation, and the expected grey would no longer follow from black and white.
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    parent.setPalette(palette);
    QKTextField field(QStringLiteral("Trunk line"), &parent);
    // The halfway rule holds for a field that draws no background, so this precondition is checked
    // first. Halfway from black (0) to white (1) gives 0.5 in each component.
    ASSERT_FALSE(field.drawsBackground());

    field.setEnabled(false);
    EXPECT_TRUE(sameColor(field.textColor(), QColor::fromRgbF(0.5, 0.5, 0.5)));
    field.setEnabled(true);
    EXPECT_TRUE(sameColor(field.textColor(), Qt::black));
}

TEST(DimmingTextField, FollowsTheEnabledStateOfItsParent)
{
    QWidget parent;
    // The parent deletes this field, so it is held by a plain pointer.
    auto* field = new QKTextField(QStringLiteral("label"), &parent);
    field->setDisabledTextColor(QColor(Qt::gray));
    field->setTextColor(Qt::blue);
    // Only the parent is disabled. Qt passes that state on to its children, so the field has to
    // react to the change of state itself and not just to a direct setEnabled() call.
    parent.setEnabled(false);
    EXPECT_TRUE(sameColor(field->textColor(), Qt::gray));
    parent.setEnabled(true);
    EXPECT_TRUE(sameColor(field->textColor(), Qt::blue));
}

TEST(DimmingTextField, NewTextColourWhileDisabledShowsOnlyOnceEnabled)
{
    auto field = blackOnWhite(false);
    field->setDisabledTextColor(QColor(Qt::gray));
    field->setEnabled(false);
    // The new colour is kept as the enabled one, while textColor() goes on returning the colour
    // shown at the moment, which is still the grey.
    field->setTextColor(Qt::red);
    EXPECT_TRUE(sameColor(field->textColor(), Qt::gray));
    field->setEnabled(true);
    EXPECT_TRUE(sameColor(field->textColor(), Qt::red));
}

TEST(DimmingTextField, DrawnBackgroundWithoutDisabledColourKeepsTheTextColour)
{
    auto field = blackOnWhite(true);
    // With a drawn background nothing is derived, so there is no colour to dim to and the disabled
    // field stays black.
    EXPECT_EQ(field->disabledTextColor(), std::nullopt);
    field->setEnabled(false);
    EXPECT_TRUE(sameColor(field->textColor(), Qt::black));
}

TEST(DimmingTextField, DrawnBackgroundPushesTheDisabledColourAwayFromIt)
{
    // b + 2 × (d − b) per component, limited to 0...1: b = (0.8, 0.8, 0.8), d = (0.6, 0.9, 0.2).
    const QColor background = QColor::fromRgbF(0.8F, 0.8F, 0.8F);
    // Traced by component: red 0.8 + 2 × (0.6 − 0.8) = 0.4, green 0.8 + 2 × (0.9 − 0.8) = 1.0, and
    // blue 0.8 + 2 × (0.2 − 0.8) = −0.4, which is limited to 0.
    const QColor disabled = QColor::fromRgbF(0.6F, 0.9F, 0.2F);
    const QColor pushed = QColor::fromRgbF(0.4F, 1.0F, 0.0F);

    // Either setter must lead to the same colour, even when the background is set again to the
    // value it already has. The push may count only once: a second one would take red to 0.8 + 2 ×
    // (0.4 − 0.8) = 0.
    for (const bool byTextColour : {true, false}) {
        SCOPED_TRACE(byTextColour ? "setTextColor" : "setBackgroundColor");
        QKTextField field(QStringLiteral("label"));
        field.setDrawsBackground(true);
        field.setBackgroundColor(background);
        field.setDisabledTextColor(disabled);
        if (byTextColour)
            field.setTextColor(Qt::black);
        else
            field.setBackgroundColor(background);
        ASSERT_TRUE(field.disabledTextColor().has_value());
        EXPECT_TRUE(sameColor(*field.disabledTextColor(), pushed));
        field.setEnabled(false);
        EXPECT_TRUE(sameColor(field.textColor(), pushed));
    }
}

TEST(DimmingTextField, BlendsEachComponentAndLimitsThem)
{
    struct Case {
        double percentage;
        QColor from, towards, expected;
    };
    // The percentage is a fraction: 0 gives the first colour, 1 the second, and values outside
    // that range go past the ends before being limited. At 2.0 red is 0.25 + 2 × 0.5 = 1.25, cut
    // to 1, and blue is 0.75 − 2 × 0.5 = −0.25, cut to 0. Alpha is blended like the other
    // components, and an HSV colour is blended by its RGB values.
    const Case cases[] = {
        {0.0, QColor(Qt::black), QColor(Qt::white), QColor(Qt::black)},
        {1.0, QColor(Qt::black), QColor(Qt::white), QColor(Qt::white)},
        {0.5, QColor::fromRgbF(1, 0, 0, 1), QColor::fromRgbF(0, 0, 1, 0), QColor::fromRgbF(0.5, 0, 0.5, 0.5)},
        {2.0, QColor::fromRgbF(0.25, 0.5, 0.75), QColor::fromRgbF(0.75, 0.5, 0.25), QColor::fromRgbF(1, 0.5, 0)},
        {-1.0, QColor::fromRgbF(0.5, 0.5, 0.5), QColor(Qt::white), QColor(Qt::black)},
        {0.5, QColor::fromHsvF(0, 1, 1), QColor(Qt::black), QColor::fromRgbF(0.5, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentage);
        EXPECT_TRUE(sameColor(QKTextField::colorAtPercentage(c.percentage, c.from, c.towards), c.expected));
    }
}

TEST(DimmingTextField, NaturalSizeIsTheTextWidthAndTheFrameHeight)
{
    QKTextField empty;
    // Without text the width is 0 whatever the widget's own width, while the height is taken from
    // the frame.
    empty.resize(80, 17);
    EXPECT_EQ(empty.intrinsicContentSize(), QSize(0, 17));

    QKTextField field(QStringLiteral("Trunk line number"));
    field.resize(300, 21);
    // The 300 pixels of the frame play no part in the width, which is the advance of the text in
    // the field's font.
    EXPECT_EQ(field.intrinsicContentSize(), QSize(field.fontMetrics().horizontalAdvance(field.text()), 21));
    EXPECT_EQ(field.sizeHint().width(), field.intrinsicContentSize().width());
}

TEST(DimmingTextField, InterfaceFilesMakeItByItsClassName)
{
    // The folder and the file in it are removed when this object goes out of scope.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Field.ui"));
    velmor::test::writeFile(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Pane</class>
 <widget class="QWidget" name="pane">
  <widget class="QKTextField" name="trunkNumberTitle">
   <property name="text"><string>Trunk line</string></property>
   <property name="enabled"><bool>false</bool></property>
  </widget>
 </widget>
 <customwidgets>
  <customwidget><class>QKTextField</class><extends>QLabel</extends><header>preferences/QKTextField.h</header></customwidget>
 </customwidgets>
</ui>
)");
    QString error;
    const auto root = InterfaceFile::load(path, {velmor::outlet<QKTextField>(QStringLiteral("trunkNumberTitle"))}, &error);
    ASSERT_TRUE(root) << error.toStdString();
    auto* field = InterfaceFile::find<QKTextField>(root.get(), QStringLiteral("trunkNumberTitle"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("Trunk line"));
    // Both optionals are dereferenced below, so a missing colour has to stop the test here.
    ASSERT_TRUE(field->enabledTextColor().has_value());
    ASSERT_TRUE(field->disabledTextColor().has_value());
    EXPECT_TRUE(sameColor(field->textColor(), *field->disabledTextColor())) << "a disabled field shows its dimmed colour";
    // Without this check the line above could pass merely because both colours are the same.
    EXPECT_FALSE(sameColor(field->textColor(), *field->enabledTextColor()));
    // The class name is already taken by now, so a second maker for it is refused and the call
    // returns false.
    EXPECT_FALSE(
        InterfaceFile::registerWidgetClass(QStringLiteral("QKTextField"), [](QWidget* parent) -> QWidget* { return new QLabel(parent); }));
}

} // namespace
