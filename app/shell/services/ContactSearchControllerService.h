#pragma once

// The contact search as the shell reaches it: the program's one ContactSearchController,
// made with the call tracker's points so completion rows are ranked by how often they
// were dialled. The dial window takes the same controller for its completion list.

#include "shell/services/ContactSearchService.h"

#include <memory>

class ContactSearchController;

class ContactSearchControllerService final : public ContactSearchService {
public:
    // The controller must have been initialised; it is shared, not owned alone.
    explicit ContactSearchControllerService(std::shared_ptr<ContactSearchController> controller);

    // A controller made for this run: the call tracker's points, the system clock and
    // the configured source factories.
    static std::shared_ptr<ContactSearchControllerService> makeForRun();

    void setupDataSources() override;
    // An empty number is passed on as absent: the controller then searches nothing.
    void searchForContactsWithPhoneNumber(const QString& number, const velmor::Value& callID,
                                          const std::shared_ptr<QKTelephonyConnection>& connection) override;
    // From the desktop contacts source (its vCard groups).
    QList<std::shared_ptr<Contact>> contactsFromGroupWithName(const std::optional<QString>& name) override;

    const std::shared_ptr<ContactSearchController>& controller() const { return m_controller; }

private:
    std::shared_ptr<ContactSearchController> m_controller;
};
