/*
 * Turns an alert into a message box, opens it without waiting and later reports the pressed button
 * to the caller by its position among the titles.
 */
#include "ui/qt_alerts.h"

#include "core/exception.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace velmor {

namespace {

QMessageBox::Icon iconFor(Alert::Style style)
{
    switch (style) {
    case Alert::Style::Warning: return QMessageBox::Warning;
    case Alert::Style::Informational: return QMessageBox::Information;
    case Alert::Style::Critical: return QMessageBox::Critical;
    }
    return QMessageBox::Warning;
}

} // namespace

QtAlerts::QtAlerts(QWidget* parent)
    : m_parent(parent)
{}

void QtAlerts::show(const Alert& alert, std::function<void(int button)> done)
{
    auto* box = new QMessageBox(iconFor(alert.style), QString(), alert.messageText, QMessageBox::NoButton, m_parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Texts may carry what a server sent: never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(alert.informativeText);

    // Filled in the order of the titles, since the position here is the number done receives: with
    // Yes and No, pressing No gives 1.
    QList<QAbstractButton*> buttons;
    // An alert without titles still gets one button, so constFirst() below has an element to
    // return.
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    for (const QString& title : titles)
        buttons.append(box->addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.constFirst()));
    if (titles.size() == 1)
        box->setEscapeButton(buttons.constFirst());

    // show() has returned by then, so the lambda keeps its own copies; a box finished without a
    // clicked button reports -1.
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, done = std::move(done)] {
        const qsizetype chosen = buttons.indexOf(box->clickedButton());
        if (done)
            catchAtBoundary([&] { done(static_cast<int>(chosen)); });
    });
    box->open();
}

} // namespace velmor
