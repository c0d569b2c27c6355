/*
 * Asks the user defaults first and the key's declaration second; the typed readers convert what
 * declaredSetting() returns.
 */
#include "core/declared_settings.h"

#include "core/user_defaults.h"

namespace velmor {

Value declaredSetting(KeyTables tables, QLatin1StringView key)
{
    const KeyDeclaration* declaration = findKeyDeclaration(tables, key);
    Q_ASSERT_X(declaration, "velmor::declaredSetting", "the key is not declared in the tables its reader names");
    const Value stored = UserDefaults::standard().objectForKey(key);
    // Q_ASSERT_X checks nothing in builds without assertions, so an undeclared key must end here,
    // with whatever is stored or null, before the declaration is dereferenced.
    if (!stored.isNull() || !declaration)
        return stored;
    return declaration->builtIn.value();
}

bool declaredBool(KeyTables tables, QLatin1StringView key)
{
    return declaredSetting(tables, key).boolValue();
}

std::int64_t declaredInteger(KeyTables tables, QLatin1StringView key)
{
    return declaredSetting(tables, key).longLongValue();
}

double declaredDouble(KeyTables tables, QLatin1StringView key)
{
    return declaredSetting(tables, key).doubleValue();
}

QString declaredString(KeyTables tables, QLatin1StringView key)
{
    return declaredSetting(tables, key).stringValue().value_or(QString());
}

} // namespace velmor
