// The preferences window's main states rendered to PNG files (see window_images.h): each
// pane, the Special tab and the lock of a connection type that asks for authorization.

#include "preferences_fixture.h"
#include "window_images.h"

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

// Adds nothing to the fixture; the separate name gives the image test a suite of its own, which a
// test filter can select.
class PreferencesImages : public PreferencesFixture {};

TEST_F(PreferencesImages, MainStatesRenderToPngFiles)
{
    // The plugin is installed before the window opens, because a connection of its type is added
    // further down by the identifier.
    installTestPlugins({u"TestLine"_s});
    defaults().setObject(u"EnableSpecialConnectionSettings"_s, true);
    defaults().setObject(u"DisplayFavoriteCategoryInDock"_s, true);
    defaults().setObject(u"LDAPEnabled"_s, true);
    defaults().setObject(u"LDAPServer"_s, u"ldap.example.org"_s);
    defaults().setObject(u"LDAPUserDN"_s, u"cn=reader,dc=example,dc=org"_s);
    // The password is filed under the same server and user DN as the two settings above. With
    // another pair the window would not find it for its field.
    store->setLDAPPassword(u"s3cret"_s, u"ldap.example.org"_s, u"cn=reader,dc=example,dc=org"_s);
    addScripted(u"Office"_s, {{u"countryCode"_s, u"49"_s},
                              {u"areaCode"_s, u"30"_s},
                              {u"companyCode"_s, u"1234"_s},
                              {u"deviceCode"_s, u"56"_s},
                              {u"codec"_s, u"g722"_s},
                              {u"sipPassword"_s, u"hidden"_s},
                              {u"lineCount"_s, 2}});
    // This is the second connection added, so it is the one at index 1 that the lock picture
    // selects later.
    const auto locked = addScripted(u"Reception"_s, {{u"deviceCode"_s, u"10"_s}});
    locked->setPlugin(std::make_shared<LockedPlugin>());
    urlSchemeHandlers->installed.insert(u"softphone.desktop"_s, u"Softphone"_s);
    // The two schemes show different states: tel has two handlers and a default that is the other
    // program, while callto has one handler and no default.
    urlSchemeHandlers->handlers = {{u"tel"_s, {u"softphone.desktop"_s, u"org.velmor.Velmor.desktop"_s}},
                                   {u"callto"_s, {u"org.velmor.Velmor.desktop"_s}}};
    urlSchemeHandlers->defaults = {{u"tel"_s, u"softphone.desktop"_s}};
    // One script is a bare name and the other a full path below the home folder, so the list is
    // drawn with both forms.
    scriptFiles = {u"Log calls.js"_s, QDir::homePath() + u"/.local/share/Velmor/Scripts/Open CRM.js"_s};
    open();
    controller->showWindow();
    controller->addConnectionWithIdentifier(u"org.velmor.test.TestLine"_s);

    renderWindow(*controller, u"preferences-connections"_s);
    controller->selectConnectionTab(u"Advanced"_s);
    renderWindow(*controller, u"preferences-connections-advanced"_s);

    controller->selectConnectionAtIndex(0);
    controller->selectConnectionTab(u"Special"_s);
    renderWindow(*controller, u"preferences-connections-special"_s);

    controller->selectConnectionAtIndex(1);
    controller->selectConnectionTab(u"Phone"_s);
    // The click has to come before the answer, since it starts the request that answerAuthority()
    // then settles. The picture therefore shows the lock after an unavailable authority, with its
    // message.
    click(u"authorizationLockButton"_s);
    answerAuthority(AuthorizationResult::Unavailable, u"No polkit authority is running."_s);
    renderWindow(*controller, u"preferences-connections-locked"_s);

    controller->toolbarIconClicked(PreferencesPanelController::Pane::Contacts);
    renderWindow(*controller, u"preferences-contacts"_s);
    controller->toolbarIconClicked(PreferencesPanelController::Pane::CallHandling);
    renderWindow(*controller, u"preferences-call-handling"_s);
    controller->toolbarIconClicked(PreferencesPanelController::Pane::SoftwareUpdate);
    renderWindow(*controller, u"preferences-software-update"_s);
    // The collapsed pane was rendered just before, so this click opens the additional text for the
    // second picture.
    click(u"softwareUpdateMoreInfoDisclosureButton"_s);
    renderWindow(*controller, u"preferences-software-update-more-info"_s);
}

} // namespace
} // namespace velmor::test
