/*
 * Keeps a label's text colour in step with its enabled state by writing the colour stored for that
 * state into the palette. Construction takes the palette's text colour as the enabled one and
 * derives the disabled one from it. Later changes of text colour, background or filling derive the
 * disabled colour again and end in applyStateColor, as does a change of the enabled state. Each
 * derivation starts from the stored colours, so the order of the setters affects the result.
 */
#include "preferences/QKTextField.h"

#include "ui/interface_file.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPalette>

#include <algorithm>
#include <array>

namespace {

// Runs when the library's static objects are initialized, so the class name is known without any
// call from outside.
const bool registeredWithInterfaceFiles = velmor::InterfaceFile::registerWidgetClass(
    QStringLiteral("QKTextField"), [](QWidget* parent) -> QWidget* { return new QKTextField(parent); });

const QPalette::ColorGroup allGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

} // namespace

QKTextField::QKTextField(QWidget* parent)
    : QLabel(parent)
{
    finishInitialization();
}

QKTextField::QKTextField(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    finishInitialization();
}

void QKTextField::finishInitialization()
{
    (void)registeredWithInterfaceFiles;
    // Has to come first, because the disabled colour is derived from it.
    m_enabledTextColor = textColor();
    m_disabledTextColor = appropriateColorForDisabledText();
    applyStateColor();
}

QSize QKTextField::intrinsicContentSize() const
{
    return QSize(QFontMetrics(font()).horizontalAdvance(text()), height());
}

QSize QKTextField::sizeHint() const
{
    return QSize(intrinsicContentSize().width(), QLabel::sizeHint().height());
}

std::optional<QColor> QKTextField::appropriateColorForDisabledText() const
{
    const QColor background = backgroundColor();
    if (drawsBackground()) {
        // Further from the background along the same line, so the text stays readable
        // against a fill the field paints itself.
        if (!m_disabledTextColor)
            return std::nullopt;
        // With a background component of 1.0 and a disabled one of 0.6 this gives 1.0 + 2 × (0.6 −
        // 1.0) = 0.2; a second pass would give −0.6, limited to 0.
        return colorAtPercentage(2.0, background, *m_disabledTextColor);
    }
    // Once stored, a derived colour is returned unchanged, like an explicit one.
    if (m_disabledTextColor)
        return m_disabledTextColor;
    return colorAtPercentage(0.5, m_enabledTextColor.value_or(textColor()), background);
}

QColor QKTextField::colorAtPercentage(double percentage, const QColor& from, const QColor& towards)
{
    const auto components = [](const QColor& color) {
        if (!color.isValid())
            return std::array<float, 4>{0, 0, 0, 0};
        const QColor rgb = color.toRgb();
        return std::array<float, 4>{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
    };
    const auto a = components(from);
    const auto b = components(towards);
    std::array<float, 4> blend{};
    for (size_t i = 0; i < blend.size(); ++i)
        blend[i] = std::clamp(static_cast<float>(a[i] + percentage * (b[i] - a[i])), 0.0F, 1.0F);
    return QColor::fromRgbF(blend[0], blend[1], blend[2], blend[3]);
}

void QKTextField::setDisabledTextColor(std::optional<QColor> color)
{
    m_disabledTextColor = color;
    applyStateColor();
}

QColor QKTextField::textColor() const
{
    return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole());
}

void QKTextField::setTextColor(const QColor& color)
{
    // Shown even while disabled; the last line then puts the disabled colour back if there is one.
    showTextColor(color);
    m_enabledTextColor = color;
    setDisabledTextColor(appropriateColorForDisabledText());
}

QColor QKTextField::backgroundColor() const
{
    const QColor color = palette().color(QPalette::Active, backgroundRole());
    return color.isValid() ? color : QColor(Qt::white);
}

void QKTextField::setBackgroundColor(const QColor& color)
{
    QPalette changed = palette();
    for (const QPalette::ColorGroup group : allGroups)
        changed.setColor(group, backgroundRole(), color);
    setPalette(changed);
    setDisabledTextColor(appropriateColorForDisabledText());
}

void QKTextField::setDrawsBackground(bool draws)
{
    setAutoFillBackground(draws);
    // Dropped first, or the derivation would start from the old colour.
    m_disabledTextColor = std::nullopt;
    setDisabledTextColor(appropriateColorForDisabledText());
}

void QKTextField::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        applyStateColor();
}

void QKTextField::applyStateColor()
{
    if (const std::optional<QColor>& color = isEnabled() ? m_enabledTextColor : m_disabledTextColor)
        showTextColor(*color);
}

void QKTextField::showTextColor(const QColor& color)
{
    // Every colour group gets the colour, so the style's own dimming of disabled text does
    // not stand in for ours.
    QPalette changed = palette();
    for (const QPalette::ColorGroup group : allGroups)
        changed.setColor(group, foregroundRole(), color);
    setPalette(changed);
}
