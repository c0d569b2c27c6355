#pragma once

#include "ui/export.h"

#include "core/mutable_dictionary.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace velmor {

// Binds the controls of an interface file to the entries of a shared dictionary, both
// ways. A control takes part when it carries the dynamic property named by `keyProperty`
// (in the .ui file: a string property such as "configKey"); its value names the entry.
//
//   QLineEdit   a string; written when editing finishes (Return, focus lost) or on commitEditing()
//   QCheckBox   a boolean; shown by the entry's truth value ("YES", 1, ...)
//   QSpinBox    an integer
//   QComboBox   the chosen item's data when the items carry data, else its text
//
// A change of the dictionary, from any thread, is shown by the controls; changes made on
// another thread reach them through the binder's thread's event loop. Without a dictionary
// the controls show empty values and edits go nowhere. The binder does not own the
// controls; a control destroyed before it is left alone. Main thread only, but for the
// dictionary's changes.
class VELMOR_UI_EXPORT Binder final : public QObject {
    Q_OBJECT
public:
    Binder(QWidget* root, const QByteArray& keyProperty, QObject* parent = nullptr);
    ~Binder() override;

    MutableDictionary::Ptr dictionary() const { return m_dictionary; }
    // Re-points the controls at another dictionary (or none) and shows its values.
    void setDictionary(const MutableDictionary::Ptr& dictionary);

    // The keys of the bound controls, in the order of the widget tree.
    QStringList keys() const;

    // Writes the text of every line edit that the user changed since it was last written.
    void commitEditing();

private:
    struct Binding {
        QPointer<QWidget> control;
        QString key;
    };
    struct Relay;

    void connectControl(const Binding& binding);
    void show(const QString& key); // empty key: every control
    void showValue(const Binding& binding, const Value& value);
    void store(QWidget* control);

    QList<Binding> m_bindings;
    MutableDictionary::Ptr m_dictionary;
    int m_observerId = 0;
    std::shared_ptr<Relay> m_relay;
    bool m_showing = false;
    QWidget* m_storing = nullptr;
};

} // namespace velmor
