#pragma once

// The number icons of the dial window's last called contact, without text. It takes the
// focus; while it has it the selected number's icon is drawn "-selected", otherwise
// "-preselected". Left and right arrows and a click on an icon change the number; a
// double click anywhere dials. Main thread only.

#include "dialwindow/ContactCell.h"
#include "dialwindow/export.h"

#include <QWidget>

#include <memory>

class Contact;

class VELMOR_DIALWINDOW_EXPORT PhoneIconView : public QWidget {
    Q_OBJECT
public:
    explicit PhoneIconView(QWidget* parent = nullptr);
    ~PhoneIconView() override;

    void setContact(const std::shared_ptr<Contact>& contact);
    const std::shared_ptr<Contact>& contact() const { return m_contactCell.contact(); }
    const ContactCell& cell() const { return m_contactCell; }

Q_SIGNALS:
    // The contact selected another number.
    void selectedNumberChanged();
    // A double click: the contact is to be dialled.
    void dialRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ContactCell m_contactCell;
};
