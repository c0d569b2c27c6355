/*
 * Loads the pane's widgets on demand and folds a details view in and out of it. holder triggers
 * load, which connects the outlets, sets the top text and hides the details; until that has
 * succeeded the toggle does nothing and returns 0. Each toggle moves the details view between the
 * pane and the holder, resizes the pane and reports the change in height to the caller.
 */
#include "preferences/SoftwareUpdatePane.h"

#include "preferences/pane_interface_file.h"
#include "preferences/pane_texts.h"

#include "foundation/string_extensions.h"

#include <QLabel>
#include <QVariant>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

SoftwareUpdatePane::SoftwareUpdatePane(QString interfaceFilePath)
    : m_interfaceFilePath(std::move(interfaceFilePath))
{}

SoftwareUpdatePane::~SoftwareUpdatePane()
{
    // Once a window has taken the holder it is the window's to delete.
    if (m_holder && !m_holder->parent())
        delete m_holder.data();
}

QWidget* SoftwareUpdatePane::holder()
{
    // The QPointer turns null when a window deletes the holder, so a later call loads the file
    // again.
    if (!m_holder && !load())
        return nullptr;
    return m_holder;
}

bool SoftwareUpdatePane::load()
{
    std::unique_ptr<QWidget> root =
        loadPaneInterfaceFile(u"SoftwareUpdatePane"_s, m_interfaceFilePath, declaredOutlets(), u"Software Update"_s);
    if (!root)
        return false;
    setOutlets(root.get());
    m_holder = root.release();

    // The program has no menu item that checks for updates: new versions come through the
    // package manager.
    m_softwareUpdateTopTextField->setText(withDisplayName(
        QKFoundation::localizedString(u"Should this app automatically check for updates?..."_s,
                                      u"Should velmor automatically check for updates?\nNew versions are installed through the "
                                      u"system's package manager."_s)));
    m_softwareUpdateMoreInfoView->hide();
    return true;
}

int SoftwareUpdatePane::toggleSoftwareUpdateMoreInfo()
{
    if (!m_holder)
        return 0;
    const int h = m_softwareUpdateMoreInfoView->height();
    m_isShowingMoreSoftwareUpdateInfo = !m_isShowingMoreSoftwareUpdateInfo;
    QWidget* pane = m_softwareUpdatePreferencesView;
    int change = 0;
    if (m_isShowingMoreSoftwareUpdateInfo) {
        const QRect button = m_softwareUpdateMoreInfoDisclosureButton->geometry();
        m_softwareUpdateMoreInfoView->setParent(pane);
        // The view starts at the button's lower right corner and leaves 16 pixels free at the
        // right: a 20 by 20 button at (10, 100) in a pane 500 wide gives x 30, y 120 and width
        // 454.
        m_softwareUpdateMoreInfoView->setGeometry(button.x() + button.width(), button.y() + button.height(),
                                                  pane->width() - button.x() - button.width() - 16, h);
        change = h;
    } else {
        m_softwareUpdateMoreInfoView->setParent(m_holder);
        change = -h;
    }
    pane->resize(pane->width(), pane->height() + change);
    m_softwareUpdateMoreInfoDisclosureButton->setProperty(
        "arrowType", m_isShowingMoreSoftwareUpdateInfo ? QVariant::fromValue(Qt::DownArrow) : QVariant::fromValue(Qt::RightArrow));
    // setParent hides a widget, so the view has to be shown explicitly after the move.
    m_softwareUpdateMoreInfoView->setVisible(m_isShowingMoreSoftwareUpdateInfo);
    return change;
}
