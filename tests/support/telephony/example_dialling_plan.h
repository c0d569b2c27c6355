#pragma once

// The dialling plan of the worked number examples, shared by the number tests and the
// number-conversion benchmark (which links no test framework: keep this header free of it).

#include "core/value.h"

#include <initializer_list>
#include <utility>

namespace velmor::test {

// Country 49, area 30, company 1234, extension 56, outside line 0, long distance 0,
// international 00, numbers of up to 5 characters internal.
inline Dictionary examplePlan()
{
    return Dictionary{
        {QStringLiteral("countryCode"), QStringLiteral("49")},
        {QStringLiteral("areaCode"), QStringLiteral("30")},
        {QStringLiteral("companyCode"), QStringLiteral("1234")},
        {QStringLiteral("deviceCode"), QStringLiteral("56")},
        {QStringLiteral("localCallPrefix"), QStringLiteral("0")},
        {QStringLiteral("longDistanceCallPrefix"), QStringLiteral("0")},
        {QStringLiteral("internationalCallPrefix"), QStringLiteral("00")},
        {QStringLiteral("LocalNumberLengthLimit"), QStringLiteral("5")},
    };
}

// The example plan with some keys changed; a null value removes the key.
inline Dictionary examplePlanWith(std::initializer_list<std::pair<const char*, Value>> changes)
{
    Dictionary plan = examplePlan();
    for (const auto& [key, value] : changes) {
        if (value.isNull())
            plan.remove(QString::fromUtf8(key));
        else
            plan.insert(QString::fromUtf8(key), value);
    }
    return plan;
}

} // namespace velmor::test
