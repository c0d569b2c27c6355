#pragma once

// A label that dims its text while it is disabled: it keeps one colour for the enabled
// state and one for the disabled state and shows the current state's colour whenever the
// state or a colour changes (also when the state follows a parent's). A state without a
// colour keeps whatever colour the field shows.
//
// The disabled colour is derived from the others. On a field that does not draw its
// background it is, unless set explicitly, half-way between the text colour at creation
// and the background. On a field that draws its background it exists only once set;
// each new text or background colour then pushes it twice as far from the background.
//
// Interface files use it by its class name (it registers itself with the loader). Main
// thread only.

#include "preferences/export.h"

#include <QColor>
#include <QLabel>
#include <QSize>

#include <optional>

class VELMOR_PREFERENCES_EXPORT QKTextField : public QLabel {
    Q_OBJECT
    // Interface files set it with this property, not with autoFillBackground.
    Q_PROPERTY(bool drawsBackground READ drawsBackground WRITE setDrawsBackground)
public:
    explicit QKTextField(QWidget* parent = nullptr);
    explicit QKTextField(const QString& text, QWidget* parent = nullptr);

    // Width of the text in the field's font, without margins; height of the current frame.
    QSize intrinsicContentSize() const;
    // A layout gives the field the width of its text and its usual height.
    QSize sizeHint() const override;

    // The disabled colour that fits the current colours; std::nullopt for none.
    std::optional<QColor> appropriateColorForDisabledText() const;
    // `from` + `percentage` × (`towards` − `from`) for each of red, green, blue and alpha,
    // each limited to 0...1. An invalid colour counts as transparent black.
    static QColor colorAtPercentage(double percentage, const QColor& from, const QColor& towards);

    std::optional<QColor> enabledTextColor() const { return m_enabledTextColor; }
    void setEnabledTextColor(std::optional<QColor> color) { m_enabledTextColor = color; }
    std::optional<QColor> disabledTextColor() const { return m_disabledTextColor; }
    void setDisabledTextColor(std::optional<QColor> color);

    // The colour the text is drawn with now.
    QColor textColor() const;
    void setTextColor(const QColor& color);
    // The palette's window colour, which the field fills when it draws its background.
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& color);
    bool drawsBackground() const { return autoFillBackground(); }
    // Part of how the field is made: the disabled colour is derived afresh, as at creation
    // (an explicit one is dropped). Set it before the colours.
    void setDrawsBackground(bool draws);

protected:
    void changeEvent(QEvent* event) override;

private:
    void finishInitialization();
    // Shows the colour of the current state, without touching the stored colours.
    void applyStateColor();
    void showTextColor(const QColor& color);

    std::optional<QColor> m_disabledTextColor;
    std::optional<QColor> m_enabledTextColor;
};
