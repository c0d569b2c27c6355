#pragma once

// The Software Update pane of the preferences window: the update settings (their controls
// are bound to the user defaults by the window, by name), a top text that names the
// program, and a disclosure that shows more information inside the pane, the pane growing
// by that view's height. The more-information view is not part of the pane while it is
// hidden: it waits in the holder of the pane's interface file, SoftwareUpdatePane.ui.
//
// Ownership: the pane owns its holder until a window takes it (holder() hands it out; the
// widgets then belong to whatever it is added to). Main thread only.

#include "preferences/export.h"

#include "ui/outlets.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

class VELMOR_PREFERENCES_EXPORT SoftwareUpdatePane : public velmor::OutletOwner {
public:
    // `interfaceFilePath` empty: SoftwareUpdatePane.ui of the main bundle's resources.
    explicit SoftwareUpdatePane(QString interfaceFilePath = QString());
    ~SoftwareUpdatePane();
    SoftwareUpdatePane(const SoftwareUpdatePane&) = delete;
    SoftwareUpdatePane& operator=(const SoftwareUpdatePane&) = delete;

    // The holder of the pane and of its hidden more-information view, loaded on first use;
    // null when the interface file cannot be loaded (logged).
    QWidget* holder();
    // The pane itself (softwareUpdatePreferencesView); null until the holder is loaded.
    QWidget* view() const { return m_softwareUpdatePreferencesView; }
    QAbstractButton* disclosureButton() const { return m_softwareUpdateMoreInfoDisclosureButton; }

    // Shows or hides the more-information view; the pane grows or shrinks by its height.
    // Returns that change of the pane's height.
    int toggleSoftwareUpdateMoreInfo();
    bool isShowingMoreSoftwareUpdateInfo() const { return m_isShowingMoreSoftwareUpdateInfo; }

private:
    bool load();

    QString m_interfaceFilePath;
    bool m_isShowingMoreSoftwareUpdateInfo = false;
    QPointer<QWidget> m_holder;
    velmor::WindowOutlet<QWidget> m_softwareUpdatePreferencesView{this, QStringLiteral("softwareUpdatePreferencesView")};
    velmor::WindowOutlet<QLabel> m_softwareUpdateTopTextField{this, QStringLiteral("softwareUpdateTopTextField")};
    velmor::WindowOutlet<QAbstractButton> m_softwareUpdateMoreInfoDisclosureButton{
        this, QStringLiteral("softwareUpdateMoreInfoDisclosureButton")};
    velmor::WindowOutlet<QWidget> m_softwareUpdateMoreInfoView{this, QStringLiteral("softwareUpdateMoreInfoView")};
};
