// AppController: the items of the application menu that speak of the program itself
// (About, Hide) and the dial window's items in the Edit and Window menus.

#include "shell/AppController.h"
#include "shell/MainMenu.h"
#include "shell/shell_strings.h"

#include "shell/services/ShellServices.h"

#include "foundation/process_info.h"

#include "core/bundle.h"
#include "core/exception.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>

// Needs m_mainMenu to be set, and is meant to run once: a second run would connect aboutToShow
// again and look up titles that are already translated. The connections keep a plain pointer to
// the dial window service, so that service must stay in place as long as the menus can open.
void AppController::attachDialWindowMenuItems()
{
    MainMenu& menu = *m_mainMenu;
    DialWindowService* dialWindow = m_services->dialWindow.get();
    // The menu's present title serves as the key of its translation. This happens even without a
    // dial window; then no items are added. addAction() does not take ownership, so the items stay
    // with their owner. catchAtBoundary() keeps exceptions from passing through Qt's signal
    // delivery.
    const auto fill = [dialWindow](QMenu* target, const QList<QAction*>& items) {
        if (!target)
            return;
        target->setTitle(shellString(target->title()));
        for (QAction* item : items)
            if (item)
                target->addAction(item);
        // The items' state is that of the dial window as the menu opens.
        if (dialWindow)
            QObject::connect(target, &QMenu::aboutToShow, target,
                             [dialWindow] { velmor::catchAtBoundary([dialWindow] { dialWindow->validateMenuItems(); }); });
    };
    fill(menu.editMenu, dialWindow ? dialWindow->editMenuItems() : QList<QAction*>());
    fill(menu.windowMenu, dialWindow ? dialWindow->windowMenuItems() : QList<QAction*>());
}

void AppController::orderFrontStandardAboutPanel()
{
    const QString name = QKFoundation::shortApplicationName();
    QString text = name;
    const QString version = shellInfoString(QStringLiteral("CFBundleShortVersionString"));
    const QString build = shellInfoString(QStringLiteral("CFBundleVersion"));
    // Version "2.1" with build "40" gives "Version 2.1 (40)". Without a version the line is
    // dropped, build included.
    if (!version.isEmpty())
        text += u'\n' + shellString(QStringLiteral("Version")) + u' ' + version + (build.isEmpty() ? QString() : u" (" + build + u')');
    const QString copyright = shellInfoString(QStringLiteral("NSHumanReadableCopyright"));
    if (!copyright.isEmpty())
        text += u'\n' + copyright;
    // The panel deletes itself on closing, which resets the QPointer, so the next call makes a new
    // one. While it exists it is reused with fresh title and text.
    if (!m_aboutPanel) {
        m_aboutPanel = new QMessageBox(QMessageBox::NoIcon, name, QString(), QMessageBox::Ok);
        m_aboutPanel->setObjectName(QStringLiteral("aboutPanel"));
        // Plain text shows characters such as '<' as they are and keeps the line breaks put in
        // above.
        m_aboutPanel->setTextFormat(Qt::PlainText);
        m_aboutPanel->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
        m_aboutPanel->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_aboutPanel->setWindowTitle(shellString(QStringLiteral("About")) + u' ' + name);
    m_aboutPanel->setText(text);
    // Nothing waits for the answer: no nested event loop.
    m_aboutPanel->open();
    m_aboutPanel->raise();
    m_aboutPanel->activateWindow();
}

void AppController::hideApplication()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        // windowType() is compared as a whole value because Qt's window types share bits: ToolTip
        // includes those of Popup. hide() sends no close event, so a hidden About panel is not
        // deleted and can be shown again.
        if (window->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop)
            window->hide();
    }
}
