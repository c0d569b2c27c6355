#pragma once

// The first twelve characters of a name, folded, packed into integers whose order is the
// names' order without regard to letter case: most comparisons of a long list end here,
// without reading the names themselves from memory. Only for names that start with
// plain ASCII; for any other name `usable` is false and the names are compared.

#include "contacts/case_insensitive_text.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>

struct NameSortPrefix {
    std::array<std::uint64_t, 3> packed{};
    bool usable = true;

    NameSortPrefix() = default;
    explicit NameSortPrefix(QStringView name)
    {
        const qsizetype length = std::min<qsizetype>(name.size(), 12);
        for (qsizetype i = 0; i < length; ++i) {
            const char16_t c = name[i].unicode();
            if (!isAscii(c) || c == 0) {
                usable = false;
                return;
            }
            packed[static_cast<std::size_t>(i / 4)] |= std::uint64_t(foldedAscii(c)) << (48 - 16 * (i % 4));
        }
    }
};
