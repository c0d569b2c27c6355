#pragma once

// Turns a variadic call into an argument-list call: the arguments are wrapped as
// FormatArgs on the caller's stack and handed to `fn`, which must not keep them.

#include "core/format.h"

namespace QKFoundation::detail {

template <class F, class... A>
decltype(auto) withFormatArgs(F&& fn, const A&... args)
{
    if constexpr (sizeof...(A) == 0) {
        return fn(velmor::FormatArgs{});
    } else {
        const velmor::FormatArg list[] = {velmor::FormatArg(args)...};
        return fn(velmor::FormatArgs(list));
    }
}

} // namespace QKFoundation::detail
