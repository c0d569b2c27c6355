/*
 * Reads a table that ties control names to setting keys, writes those keys onto widgets as a
 * dynamic property, and keeps a dictionary in step with the user defaults. read checks the whole
 * table before it hands back an object, and mark later applies one group of it to a widget tree.
 * DefaultsDictionary works on its own beside them: an observer carries single changes out to the
 * defaults, while reload brings values in with a flag set that keeps the observer quiet.
 */
#include "preferences/SettingsBindings.h"

#include "core/old_style_plist.h"
#include "core/user_defaults.h"

#include <QComboBox>
#include <QFile>

using velmor::Value;

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

std::optional<SettingsBindings> SettingsBindings::read(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    QString parseError;
    const std::optional<QString> text = velmor::oldstyle::decodeText(file.readAll(), &parseError);
    const std::optional<Value> table = text ? velmor::oldstyle::parse(*text, &parseError) : std::nullopt;
    if (!table || !table->isDictionary()) {
        setError(error, QStringLiteral("%1 is no table of bindings: %2").arg(path, parseError));
        return std::nullopt;
    }
    SettingsBindings bindings;
    const velmor::Dictionary& groups = table->dictionary();
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        if (!group.value().isDictionary()) {
            setError(error, QStringLiteral("%1: the group %2 is no dictionary").arg(path, group.key()));
            return std::nullopt;
        }
        Group& entries = bindings.m_groups[group.key()];
        const velmor::Dictionary& controls = group.value().dictionary();
        for (auto control = controls.cbegin(); control != controls.cend(); ++control) {
            Entry entry;
            if (control.value().isString()) {
                entry.key = control.value().string();
            } else if (control.value().isDictionary()) {
                entry.key = control.value().value(QStringLiteral("key")).stringValue().value_or(QString());
                entry.itemValues = control.value().value(QStringLiteral("itemValues")).isArray()
                                       ? control.value().value(QStringLiteral("itemValues")).array()
                                       : velmor::Array();
            }
            // An entry that is neither a string nor a dictionary, or whose key is missing, arrives
            // here with an empty key, and one such entry rejects the whole table.
            if (entry.key.isEmpty()) {
                setError(error, QStringLiteral("%1: %2 names no setting").arg(path, control.key()));
                return std::nullopt;
            }
            entries.insert(control.key(), entry);
        }
    }
    return bindings;
}

bool SettingsBindings::mark(QWidget* root, const QString& groupName, const QByteArray& property, QString* error) const
{
    // An unknown group name gives an empty group, so nothing is marked and the result is true.
    const Group entries = group(groupName);
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        // findChild searches descendants only, so the root itself is compared by name first.
        QWidget* control = root->objectName() == entry.key() ? root : root->findChild<QWidget*>(entry.key());
        if (!control) {
            setError(error, QStringLiteral("no control named %1 for the setting %2").arg(entry.key(), entry->key));
            return false;
        }
        control->setProperty(property.constData(), entry->key);
        if (auto* popup = qobject_cast<QComboBox*>(control)) {
            // The shorter list decides: with three items and two values, the third item gets no
            // data.
            for (int i = 0; i < popup->count() && i < entry->itemValues.size(); ++i)
                popup->setItemData(i, entry->itemValues.at(i).toVariant());
        }
    }
    return true;
}

DefaultsDictionary::DefaultsDictionary(QStringList keys)
    : m_keys(std::move(keys)),
      m_dictionary(velmor::MutableDictionary::create())
{
    // The first fill comes before the observer is added, so it cannot be taken for a change made
    // by a control.
    reload();
    m_observer = m_dictionary->addChangeObserver([this](const QString& key) {
        // A key of ours changed by a control; everything else is a reload.
        if (m_reloading || key.isEmpty() || !m_keys.contains(key))
            return;
        velmor::UserDefaults::standard().setObject(key, m_dictionary->value(key));
    });
}

DefaultsDictionary::~DefaultsDictionary()
{
    // dictionary() hands out the pointer, so the dictionary may outlive this object, while the
    // observer has captured this.
    m_dictionary->removeChangeObserver(m_observer);
}

void DefaultsDictionary::reload()
{
    velmor::Dictionary values;
    for (const QString& key : std::as_const(m_keys)) {
        const Value value = velmor::UserDefaults::standard().objectForKey(key);
        if (!value.isNull())
            values.insert(key, value);
    }
    // The former flag value is put back, not simply false, so a reload nested in another does not
    // end the outer one's silence early.
    const bool wasReloading = std::exchange(m_reloading, true);
    m_dictionary->setDictionary(values);
    m_reloading = wasReloading;
}
