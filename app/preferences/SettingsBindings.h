#pragma once

// The bindings of an interface file's controls to settings, declared in a property-list
// table beside the file rather than in code: for each group of settings (such as the
// user defaults, or a connection's settings) the object names of the controls and the
// settings they edit. The controls are marked with a dynamic property that velmor::Binder
// serves; the user defaults reach the binder through DefaultsDictionary.

#include "preferences/export.h"

#include "core/mutable_dictionary.h"
#include "core/value.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class VELMOR_PREFERENCES_EXPORT SettingsBindings {
public:
    struct Entry {
        QString key;
        velmor::Array itemValues; // for a popup: the value of each item, in order
    };
    using Group = QMap<QString, Entry>; // object name -> entry

    // The table in the file (old-style property-list text): a dictionary of groups, each
    // a dictionary of object name to a key or to { key = ...; itemValues = (...); }.
    // std::nullopt, with `error` set, when the file cannot be read or is malformed.
    static std::optional<SettingsBindings> read(const QString& path, QString* error = nullptr);

    Group group(const QString& name) const { return m_groups.value(name); }

    // Marks the controls of `root` named in the group with `property` set to their key
    // (and gives a popup's items their values), for a Binder on that property. False, with
    // `error` set, when a named control is missing.
    bool mark(QWidget* root, const QString& groupName, const QByteArray& property, QString* error = nullptr) const;

private:
    QMap<QString, Group> m_groups;
};

// A dictionary that mirrors some user defaults for a binder: what a control writes into it
// goes to the user defaults at once; reload() shows the defaults' values again without
// writing them back (a registered default stays a registered default).
class VELMOR_PREFERENCES_EXPORT DefaultsDictionary {
public:
    explicit DefaultsDictionary(QStringList keys);
    ~DefaultsDictionary();
    DefaultsDictionary(const DefaultsDictionary&) = delete;
    DefaultsDictionary& operator=(const DefaultsDictionary&) = delete;

    velmor::MutableDictionary::Ptr dictionary() const { return m_dictionary; }
    void reload();

private:
    QStringList m_keys;
    velmor::MutableDictionary::Ptr m_dictionary;
    int m_observer = 0;
    bool m_reloading = false;
};
