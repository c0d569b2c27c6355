/*
 * Merges one configuration into another, with a flag that says whether existing values give way.
 * The dictionary merge calls itself for nested dictionaries and hands the top-level connection
 * list to the array merge, which calls back into it for the configurations of matching
 * connections. Both work on a copy of the base, so keys and entries that the other side lacks come
 * through unchanged.
 */
#include "connections/configuration_merge.h"
#include "QKTelephony/QKTelephonyConnectionKeys.h"
#include "connections/settings_keys.h"
#include "connections/connection_description_keys.h"

#include "foundation/QKLog.h"

#include <QString>
#include <QStringList>

using namespace velmor::settings;

namespace velmorAdditions {

namespace {

// The configuration name of a well-formed connection description.
std::optional<QString> connectionName(const velmor::Value& description)
{
    // Passing these checks is what lets the array merge read the plug-in identifier as a text and
    // the configuration as a dictionary without asking again.
    if (!description.isDictionary() || !description.value(ConnectionDescriptionKey::pluginIdentifier).isString())
        return std::nullopt;
    const velmor::Value configuration = description.value(ConnectionDescriptionKey::configuration);
    if (!configuration.isDictionary() || !configuration.value(QKTelephonyConnectionKey::name).isString())
        return std::nullopt;
    return configuration.value(QKTelephonyConnectionKey::name).string();
}

std::optional<QStringList> connectionNames(const velmor::Array& descriptions)
{
    QStringList names;
    names.reserve(descriptions.size());
    // One malformed entry refuses the whole list. Skipping it would shift the names, and the array
    // merge needs name i to belong to description i.
    for (const velmor::Value& description : descriptions) {
        const auto name = connectionName(description);
        if (!name)
            return std::nullopt;
        names.append(*name);
    }
    return names;
}

} // namespace

velmor::Dictionary dictionaryByMergingDataFrom(const velmor::Dictionary& base, const velmor::Dictionary& other, bool overrideExistingData,
                                               bool isTopLevelDict)
{
    // With base {a: 1, d: {x: 1}} and other {a: 2, d: {x: 5, y: 3}}, the result is {a: 1, d: {x:
    // 1, y: 3}} without override and {a: 2, d: {x: 5, y: 3}} with it.
    velmor::Dictionary result = base;
    for (auto it = other.constBegin(); it != other.constEnd(); ++it) {
        const QString& key = it.key();
        const velmor::Value& o = it.value();
        const auto found = base.constFind(key);
        if (found == base.constEnd()) {
            result.insert(key, o);
            continue;
        }
        const velmor::Value& b = *found;
        if (b.isArray()) {
            if (!o.isArray())
                continue;
            // The recursive calls pass false for the top level, so an array of this name deeper
            // down is treated like any other array.
            if (isTopLevelDict && key == ConnectionDescription) {
                if (auto merged = arrayByMergingConnectionDataFrom(b.array(), o.array(), overrideExistingData))
                    result.insert(key, velmor::Value(std::move(*merged)));
                else
                    // The connections of a central configuration would vanish without a word.
                    QKLog::logWithFormat(QStringLiteral("The connection descriptions are not merged: one of them is not a dictionary "
                                                        "with a text %@ and a %@ dictionary with a text %@."),
                                         ConnectionDescriptionKey::pluginIdentifier, ConnectionDescriptionKey::configuration,
                                         QKTelephonyConnectionKey::name);
                continue;
            }
            if (overrideExistingData)
                result.insert(key, o);
        } else if (b.isDictionary()) {
            if (!o.isDictionary())
                continue;
            // Merged even without override, since the nested dictionary may lack keys that the
            // other one brings.
            result.insert(key, velmor::Value(dictionaryByMergingDataFrom(b.dictionary(), o.dictionary(), overrideExistingData, false)));
        } else if (overrideExistingData) {
            result.insert(key, o);
        }
    }
    return result;
}

std::optional<velmor::Array> arrayByMergingConnectionDataFrom(const velmor::Array& base, const velmor::Array& other,
                                                              bool overrideExistingData)
{
    const auto baseNames = connectionNames(base);
    if (!baseNames)
        return std::nullopt;
    const auto otherNames = connectionNames(other);
    if (!otherNames)
        return std::nullopt;
    // Tested after both name checks, so a malformed base is reported even when there is nothing to
    // merge.
    if (other.isEmpty())
        return base;

    velmor::Array result = base;
    for (qsizetype j = 0; j < other.size(); ++j) {
        const velmor::Value& o = other.at(j);
        // Looks among the names of the base, not of the growing result: base [A] with other [B, B]
        // gives [A, B, B]. The index also fits the result, because new entries are appended behind
        // those of the base.
        const qsizetype i = baseNames->indexOf(otherNames->at(j));
        if (i < 0) {
            result.append(o);
            continue;
        }
        const velmor::Value& pluginIdentifier = base.at(i).value(ConnectionDescriptionKey::pluginIdentifier);
        // For the same plug-in, {name: Office, host: a} and {name: Office, host: b, port: 5} give
        // host a and port 5 without override, host b and port 5 with it.
        if (pluginIdentifier.string() == o.value(ConnectionDescriptionKey::pluginIdentifier).string()) {
            // The result's entry, which an earlier entry of the same name may have changed.
            const velmor::Dictionary merged =
                dictionaryByMergingDataFrom(result.at(i).value(ConnectionDescriptionKey::configuration).dictionary(),
                                            o.value(ConnectionDescriptionKey::configuration).dictionary(), overrideExistingData, false);
            velmor::Dictionary entry;
            entry.insert(ConnectionDescriptionKey::configuration, velmor::Value(merged));
            entry.insert(ConnectionDescriptionKey::pluginIdentifier, pluginIdentifier);
            result[i] = velmor::Value(std::move(entry));
        } else if (overrideExistingData) {
            result[i] = o;
        }
    }
    return result;
}

} // namespace velmorAdditions
