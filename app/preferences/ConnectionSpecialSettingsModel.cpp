/*
 * Keeps a table of setting rows beside the configuration they came from and writes back the
 * difference on request. load() copies a snapshot into m_rows; setData(), addRow() and
 * removeRowAt() then mark changed rows and collect given-up keys in m_keysToBeRemoved; save()
 * applies both to m_configuration and clears the marks. Because load() empties both lists, save()
 * has to come first if edits are to be kept. Views read values through data(), which decides on
 * masking, while valueAt() gives the stored value.
 */
#include "preferences/ConnectionSpecialSettingsModel.h"

#include "preferences/hidden_connection_keys.h"

#include "core/property_list.h"

#include <QDateTime>

#include <algorithm>

using namespace Qt::StringLiterals;

using velmor::Value;

const QString ConnectionSpecialSettingsModel::kMaskedValue = QStringLiteral("••••••••");

namespace {

bool isHidden(const QString& key)
{
    return unmodifiableConnectionSpecialSettingsKeys().contains(key);
}

QString displayText(const Value& value)
{
    if (const std::optional<QString> text = value.stringValue())
        return *text;
    return value.isNull() ? QString() : value.description();
}

// Lists, dictionaries, dates and data have no text of their own: their row shows a
// description, which must never be stored in their place.
bool isStructured(const Value& value)
{
    return value.isArray() || value.isDictionary() || value.isDate() || value.isData();
}

// A date as its description writes it, "2001-01-01 00:00:00 +0000".
std::optional<Value> parseDate(const QString& text)
{
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    // Exactly three parts are required, the last a sign and four more characters, as in +0130.
    if (parts.size() != 3 || parts.at(2).size() != 5)
        return std::nullopt;
    QDateTime date = QDateTime::fromString(parts.at(0) + u' ' + parts.at(1), u"yyyy-MM-dd HH:mm:ss"_s);
    const QChar sign = parts.at(2).at(0);
    bool ok = false;
    const int offset = parts.at(2).mid(1).toInt(&ok);
    if (!date.isValid() || !ok || (sign != u'+' && sign != u'-'))
        return std::nullopt;
    date.setTimeSpec(Qt::UTC);
    // "+0130" is read as 130, which splits into 1 hour and 30 minutes, 5400 seconds. The clock
    // reading was taken as UTC above, so the offset is subtracted: 01:30:00 +0130 becomes 00:00:00
    // UTC.
    const int seconds = (offset / 100 * 3600 + offset % 100 * 60) * (sign == u'-' ? -1 : 1);
    return Value(velmor::Date::fromDateTime(date.addSecs(-seconds)));
}

// The edited text of a structured value read back as a value of the same kind; none when
// it does not read so (the edit is then refused).
std::optional<Value> parseStructured(const Value& old, const QString& text)
{
    if (old.isDate())
        return parseDate(text);
    std::optional<Value> parsed = velmor::PropertyList::readOldStyleText(text);
    // Text that reads as another kind is refused too, so an edit cannot turn a list into a
    // dictionary.
    if (!parsed || parsed->type() != old.type())
        return std::nullopt;
    return parsed;
}

} // namespace

ConnectionSpecialSettingsModel::ConnectionSpecialSettingsModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

ConnectionSpecialSettingsModel::~ConnectionSpecialSettingsModel() = default;

void ConnectionSpecialSettingsModel::load(const velmor::MutableDictionary::Ptr& configuration)
{
    beginResetModel();
    m_configuration = configuration;
    m_rows.clear();
    m_keysToBeRemoved.clear();
    if (configuration) {
        const velmor::Dictionary entries = configuration->snapshot();
        QStringList keys = entries.keys();
        // Keys that differ only in letter case compare as equal here; the stable sort leaves them
        // in the order the snapshot gave.
        std::stable_sort(keys.begin(), keys.end(),
                         [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        for (const QString& key : std::as_const(keys))
            if (!isHidden(key))
                m_rows.append(Row{key, entries.value(key), false, false});
    }
    endResetModel();
}

bool ConnectionSpecialSettingsModel::save()
{
    if (!m_configuration)
        return false;
    // A key some row still holds is that row's to keep or change, whatever row gave it up.
    const auto isStillListed = [this](const QString& key) {
        // Example: row a is renamed to b and row b to a. Both keys are then collected for removal,
        // but both are still listed, so neither is removed and the changed rows write them.
        return std::any_of(m_rows.cbegin(), m_rows.cend(), [&](const Row& row) { return row.key.trimmed() == key; });
    };
    for (const QString& key : std::as_const(m_keysToBeRemoved)) {
        const QString trimmed = key.trimmed();
        if (!trimmed.isEmpty() && !isHidden(trimmed) && !isStillListed(trimmed))
            m_configuration->removeValue(trimmed);
    }
    m_keysToBeRemoved.clear();
    for (Row& row : m_rows) {
        if (!row.changed)
            continue;
        // Cleared even if the row is skipped below. A new row without a key is not lost by this,
        // since setData() marks it again once a key is entered.
        row.changed = false;
        const QString key = row.key.trimmed();
        if (key.isEmpty() || isHidden(key))
            continue;
        // A renamed row keeps its value as loaded: only what the user typed becomes text.
        if (row.value.isNull() || (row.value.isString() && row.value.string().trimmed().isEmpty()))
            m_configuration->removeValue(key);
        else if (row.value.isString())
            m_configuration->setValue(key, row.value.string().trimmed());
        else
            m_configuration->setValue(key, row.value);
    }
    return true;
}

int ConnectionSpecialSettingsModel::addRow()
{
    const int row = static_cast<int>(m_rows.size());
    beginInsertRows({}, row, row);
    // With valueEdited set from the start, a new row stays unmasked even when its key turns out to
    // be secret-like.
    m_rows.append(Row{QString(), Value(QString()), true, true});
    endInsertRows();
    return row;
}

void ConnectionSpecialSettingsModel::removeRowAt(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // The key is only noted here; if another row still holds it at the next save(), it is not
    // removed.
    if (!isHidden(m_rows.at(row).key))
        m_keysToBeRemoved.append(m_rows.at(row).key);
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

QString ConnectionSpecialSettingsModel::keyAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).key : QString();
}

Value ConnectionSpecialSettingsModel::valueAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).value : Value();
}

int ConnectionSpecialSettingsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ConnectionSpecialSettingsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ConnectionSpecialSettingsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Row& row = m_rows.at(index.row());
    if (index.column() == KeyColumn)
        return row.key;
    // Decided anew on each call, so renaming a row to a secret-like key masks its unedited value
    // at once. The edit role gets an empty string, which keeps the secret out of the editor.
    const bool masked = isSecretLikeSettingKey(row.key) && !row.valueEdited && !displayText(row.value).isEmpty();
    if (masked)
        return role == Qt::DisplayRole ? kMaskedValue : QString();
    return displayText(row.value);
}

bool ConnectionSpecialSettingsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::EditRole)
        return false;
    Row& row = m_rows[index.row()];
    const QString text = value.toString().trimmed();
    if (index.column() == KeyColumn) {
        if (text == row.key)
            return false;
        // Each rename adds the key it leaves: going from a to b to c collects a and b.
        if (!isHidden(row.key) && !row.key.isEmpty())
            m_keysToBeRemoved.append(row.key);
        row.key = text;
    } else {
        // An editor on a masked secret starts empty: leaving it so keeps the secret.
        if (text.isEmpty() && isSecretLikeSettingKey(row.key) && !row.valueEdited)
            return false;
        // Committing an editor without a change must not reach the assignment below, which would
        // turn a number into text.
        if (text == displayText(row.value).trimmed())
            return false;
        // An emptied list, dictionary, date or data value is not parsed; it becomes an empty
        // string, for which save() removes the key.
        if (isStructured(row.value) && !text.isEmpty()) {
            std::optional<Value> parsed = parseStructured(row.value, text);
            if (!parsed)
                return false;
            row.value = std::move(*parsed);
        } else {
            row.value = text;
        }
        row.valueEdited = true;
    }
    row.changed = true;
    // Both columns are announced, since a new key can change whether the value is masked.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), 1));
    return true;
}

Qt::ItemFlags ConnectionSpecialSettingsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant ConnectionSpecialSettingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == KeyColumn ? tr("Key") : tr("Value");
}
