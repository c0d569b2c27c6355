/*
 * Keeps widgets and dictionary entries in step in both directions. The constructor collects the
 * controls that carry a key and connects their change signals to store(), which writes to the
 * dictionary; the dictionary's observer calls show(), which reads the entries again and sets the
 * controls. Two members break the circle: m_showing makes store() ignore signals caused by
 * showValue(), and m_storing makes show() skip the control being written. Changes from another
 * thread are queued to the binder's thread first.
 */
#include "ui/binder.h"

#include "core/exception.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QThread>

#include <limits>
#include <mutex>

namespace velmor {

// What a dictionary's change observer holds: it may run on any thread and after the
// binder is gone, so it reaches the binder only through this, under its lock.
struct Binder::Relay {
    std::mutex mutex;
    Binder* binder = nullptr;
};

namespace {

// Derived classes pass the casts too, but a QDoubleSpinBox is no QSpinBox and stays unbound. A
// class added here also needs a branch in connectControl(), showValue() and store().
bool isBindable(const QWidget* control)
{
    return qobject_cast<const QLineEdit*>(control) || qobject_cast<const QCheckBox*>(control) || qobject_cast<const QSpinBox*>(control) ||
           qobject_cast<const QComboBox*>(control);
}

// Limits instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would give
// -1294967296.
int clampedInt(std::int64_t value)
{
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

bool comboItemsCarryData(const QComboBox* combo)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).isValid())
            return true;
    return false;
}

} // namespace

Binder::Binder(QWidget* root, const QByteArray& keyProperty, QObject* parent)
    : QObject(parent),
      m_relay(std::make_shared<Relay>())
{
    m_relay->binder = this;
    if (root) {
        QList<QWidget*> controls{root};
        controls += root->findChildren<QWidget*>();
        for (QWidget* control : controls) {
            const QVariant key = control->property(keyProperty.constData());
            if (!key.isValid() || key.toString().isEmpty() || !isBindable(control))
                continue;
            m_bindings.append(Binding{control, key.toString()});
            connectControl(m_bindings.constLast());
        }
    }
    // No dictionary is set yet, so the values the controls were built with give way to empty ones.
    show(QString());
}

Binder::~Binder()
{
    {
        // Waits for an observer call that holds the lock on another thread; later calls find null
        // and return. What was already queued for this object is dropped by QObject's destructor.
        std::lock_guard lock(m_relay->mutex);
        m_relay->binder = nullptr;
    }
    if (m_dictionary)
        m_dictionary->removeChangeObserver(m_observerId);
}

QStringList Binder::keys() const
{
    QStringList result;
    for (const Binding& binding : m_bindings)
        result.append(binding.key);
    return result;
}

void Binder::setDictionary(const MutableDictionary::Ptr& dictionary)
{
    if (dictionary == m_dictionary)
        return;
    if (m_dictionary)
        m_dictionary->removeChangeObserver(m_observerId);
    m_dictionary = dictionary;
    m_observerId = 0;
    if (m_dictionary) {
        std::weak_ptr<Relay> weakRelay = m_relay;
        std::weak_ptr<MutableDictionary> weakDictionary = m_dictionary;
        m_observerId = m_dictionary->addChangeObserver([weakRelay, weakDictionary](const QString& key) {
            const std::shared_ptr<Relay> relay = weakRelay.lock();
            if (!relay)
                return;
            std::unique_lock lock(relay->mutex);
            Binder* binder = relay->binder;
            if (!binder)
                return;
            if (QThread::currentThread() == binder->thread()) {
                // The binder lives on this thread, so it cannot go away under us.
                lock.unlock();
                // Unlocked by now because setting a control can run slots that change the
                // dictionary again, which would re-enter this observer and lock the same
                // non-recursive mutex.
                binder->show(key);
                return;
            }
            // Another thread: the controls are updated on the binder's thread, provided
            // the binder still shows that dictionary then.
            QMetaObject::invokeMethod(
                binder,
                [binder, key, weakDictionary] {
                    // setDictionary() may have run since this was queued. The first test keeps a
                    // binder without a dictionary from matching one that has expired, as both
                    // pointers are then null.
                    if (binder->m_dictionary && binder->m_dictionary == weakDictionary.lock())
                        binder->show(key);
                },
                Qt::QueuedConnection);
        });
    }
    show(QString());
}

void Binder::connectControl(const Binding& binding)
{
    QWidget* control = binding.control;
    // store() passes on what setValue() throws, so calls from signals go through catchAtBoundary;
    // commitEditing() calls store() directly, and its caller gets the exception.
    const auto store = [this, control] { catchAtBoundary([&] { this->store(control); }); };
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // editingFinished also comes when focus leaves an untouched field; the modified flag keeps
        // that from writing the entry.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, store] {
            if (edit->isModified())
                store();
        });
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        connect(box, &QCheckBox::toggled, this, store);
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        connect(spin, &QSpinBox::valueChanged, this, store);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        connect(combo, &QComboBox::currentIndexChanged, this, store);
        if (combo->isEditable() && combo->lineEdit())
            connect(combo->lineEdit(), &QLineEdit::editingFinished, this, store);
    }
}

void Binder::show(const QString& key)
{
    for (const Binding& binding : std::as_const(m_bindings)) {
        if (!binding.control || binding.control == m_storing || (!key.isEmpty() && binding.key != key))
            continue;
        showValue(binding, m_dictionary ? m_dictionary->value(binding.key) : Value());
    }
}

void Binder::showValue(const Binding& binding, const Value& value)
{
    // The former value is put back, not false: a slot run by one of these setters may cause a
    // nested showValue(), whose end must not lift the outer guard.
    const bool wasShowing = std::exchange(m_showing, true);
    QWidget* control = binding.control;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        const QString text = value.stringValue().value_or(QString());
        if (edit->text() != text)
            edit->setText(text);
        edit->setModified(false);
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        box->setChecked(value.boolValue());
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        spin->setValue(clampedInt(value.integerValue()));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // Item data is matched before item text: with an item "French" carrying "fr", the value
        // "fr" selects it by data, and "French" would select it by text. A null value skips the
        // text search.
        int index = -1;
        for (int i = 0; i < combo->count() && index < 0; ++i)
            if (combo->itemData(i).isValid() && Value::fromVariant(combo->itemData(i)) == value)
                index = i;
        const QString text = value.stringValue().value_or(QString());
        if (index < 0 && !value.isNull())
            index = combo->findText(text);
        combo->setCurrentIndex(index);
        // Comes after setCurrentIndex(), since selecting index -1 empties the edit field.
        if (index < 0 && combo->isEditable())
            combo->setEditText(text);
    }
    m_showing = wasShowing;
}

void Binder::store(QWidget* control)
{
    if (m_showing || !m_dictionary || !control)
        return;
    QString key;
    for (const Binding& binding : std::as_const(m_bindings))
        if (binding.control == control)
            key = binding.key;
    if (key.isEmpty())
        return;

    Value value;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        value = edit->text();
        edit->setModified(false);
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        value = box->isChecked();
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        value = spin->value();
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // One item with data makes the whole combo store data: choosing "French" with data "fr"
        // stores "fr", and an item without data beside it does not store its text.
        if (combo->currentIndex() >= 0 && comboItemsCarryData(combo))
            value = Value::fromVariant(combo->currentData());
        else
            value = combo->currentText();
        if (combo->lineEdit())
            combo->lineEdit()->setModified(false);
    }

    // The other controls of the key follow the change; this one shows it already.
    QWidget* const wasStoring = std::exchange(m_storing, control);
    // This copy keeps the dictionary alive should an observer called by setValue() point the
    // binder at another one.
    const MutableDictionary::Ptr dictionary = m_dictionary;
    try {
        dictionary->setValue(key, value);
    } catch (...) {
        // Left set, m_storing would make show() skip this control from then on.
        m_storing = wasStoring;
        throw;
    }
    m_storing = wasStoring;
}

void Binder::commitEditing()
{
    // Covers text still being typed, for which editingFinished has not come yet. An editable combo
    // is checked through its inner line edit but stored as the combo, since that is the bound
    // control.
    for (const Binding& binding : std::as_const(m_bindings)) {
        auto* edit = qobject_cast<QLineEdit*>(binding.control.data());
        if (!edit) {
            auto* combo = qobject_cast<QComboBox*>(binding.control.data());
            edit = combo ? combo->lineEdit() : nullptr;
            if (edit && edit->isModified())
                store(combo);
            continue;
        }
        if (edit->isModified())
            store(edit);
    }
}

} // namespace velmor
