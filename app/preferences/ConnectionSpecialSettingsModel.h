#pragma once

// The rows of a connection's "Special" tab: every setting of its editable copy
// (displayConfiguration) but the hidden ones (hidden_connection_keys.h), as key and value,
// which the user may add, rename, change and delete.
//
// The rows are a copy: load() fills them from a configuration, save() writes back what the
// user changed since the last load or save, and nothing else. So a setting that another tab
// or a plug-in's own panel changes in between keeps that change; a hidden key is never
// written or removed, whatever the rows say. Keys and values are trimmed of white space
// and line ends when they are entered; a row whose key is emptied removes its old key at
// the next save, a row whose value is emptied removes its key. A renamed row keeps its
// value as it was loaded (a number stays a number, a list a list). Lists, dictionaries,
// data and dates show their description; an edit of one is read back as a value of the
// same kind (the classic text form, "( a, b )", "{ k = v; }", "<0fbd>"; a date as
// "2001-01-01 00:00:00 +0000") and refused when it does not read so.
//
// Values of secret-like keys (isSecretLikeSettingKey) are shown masked; an editor on such a
// row starts empty, and committing it empty keeps the secret.
//
// Column 0 is the key ("key"), column 1 the value ("value"). Main thread only.

#include "preferences/export.h"

#include "core/mutable_dictionary.h"
#include "core/value.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

class VELMOR_PREFERENCES_EXPORT ConnectionSpecialSettingsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int KeyColumn = 0;
    static constexpr int ValueColumn = 1;
    // What a masked value shows.
    static const QString kMaskedValue;

    explicit ConnectionSpecialSettingsModel(QObject* parent = nullptr);
    ~ConnectionSpecialSettingsModel() override;

    // The rows of `configuration`, keys sorted without regard to letter case; no rows for
    // null. Forgets every change not yet saved.
    void load(const velmor::MutableDictionary::Ptr& configuration);
    // Writes the changes into the configuration last loaded: removals first, then the
    // changed rows in order (of two rows with one key, the later wins). False when none is
    // loaded.
    bool save();
    // Appends an empty row; its index.
    int addRow();
    // Deletes the row; its key is removed at the next save.
    void removeRowAt(int row);

    velmor::MutableDictionary::Ptr configuration() const { return m_configuration; }
    QString keyAt(int row) const;
    // The row's value as it stands (unmasked).
    velmor::Value valueAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        QString key;
        velmor::Value value;
        bool changed = false;     // to be written at the next save
        bool valueEdited = false; // typed by the user: shown unmasked
    };

    velmor::MutableDictionary::Ptr m_configuration;
    QList<Row> m_rows;
    QStringList m_keysToBeRemoved;
};
