// The bridges between values and QVariant, for Qt's models and settings binders.

#include "core/value.h"

#include <QDateTime>
#include <QStringList>
#include <QVariant>

namespace velmor {

// Converts recursively, so nested collections become nested variant lists and maps.
QVariant Value::toVariant() const
{
    switch (type()) {
    case Type::Null: return QVariant();
    case Type::Bool: return QVariant(boolean());
    case Type::Integer:
        return isUnsigned() ? QVariant(static_cast<qulonglong>(unsignedInteger())) : QVariant(static_cast<qlonglong>(integer()));
    case Type::Real: return QVariant(real());
    case Type::String: return QVariant(string());
    // Rounds to whole milliseconds, so a finer fraction is lost on a round trip; a date beyond
    // QDateTime's range becomes an invalid one, which fromVariant() reads as null.
    case Type::Date: return QVariant(date().toDateTime());
    case Type::Data: return QVariant(bytes());
    case Type::Array: {
        QVariantList list;
        list.reserve(array().size());
        for (const Value& e : array())
            list.append(e.toVariant());
        return list;
    }
    case Type::Dictionary: {
        QVariantMap map;
        for (auto it = dictionary().cbegin(); it != dictionary().cend(); ++it)
            map.insert(it.key(), it.value().toVariant());
        return map;
    }
    }
    return QVariant();
}

Value Value::fromVariant(const QVariant& v)
{
    // A wrapped Value has a custom type id that the switch does not list, so without this test it
    // would end as null.
    if (v.metaType() == QMetaType::fromType<Value>())
        return v.value<Value>();
    switch (v.typeId()) {
    case QMetaType::Bool: return Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar: return Value(static_cast<std::int64_t>(v.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    // The unsigned flag is set only above INT64_MAX, so an unsigned 5 equals and hashes like a
    // signed 5.
    case QMetaType::UChar: return fromUnsigned(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: return Value(v.toDouble());
    case QMetaType::QString: return Value(v.toString());
    case QMetaType::QByteArray: return Value(v.toByteArray());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // fromDateTime() would turn an invalid date into the reference date, so it is caught here
        // and becomes null.
        return dt.isValid() ? Value(Date::fromDateTime(dt)) : Value();
    }
    case QMetaType::QStringList: {
        Array a;
        for (const QString& s : v.toStringList())
            a.append(Value(s));
        return Value(std::move(a));
    }
    case QMetaType::QVariantList: {
        Array a;
        for (const QVariant& e : v.toList())
            a.append(fromVariant(e));
        return Value(std::move(a));
    }
    case QMetaType::QVariantMap: {
        Dictionary d;
        // Both iterators must come from one map; calling toMap() for each would compare iterators
        // of different temporaries.
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            d.insert(it.key(), fromVariant(it.value()));
        return Value(std::move(d));
    }
    case QMetaType::QVariantHash: {
        Dictionary d;
        const QVariantHash h = v.toHash();
        // The hash has no fixed order; the Dictionary sorts the keys as they go in.
        for (auto it = h.cbegin(); it != h.cend(); ++it)
            d.insert(it.key(), fromVariant(it.value()));
        return Value(std::move(d));
    }
    default: return Value();
    }
}

} // namespace velmor
