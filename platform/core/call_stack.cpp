/*
 * Captures at most 64 frames and gives them as lines of text.
 */
#include "core/call_stack.h"

#include <QStringList>

#include <cstdlib>

#include <execinfo.h>

namespace velmor {

QString currentCallStack()
{
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, count);
    if (!symbols)
        return {};
    QStringList lines;
    for (int i = 1; i < count; ++i) // not this function
        lines.append(QString::fromLocal8Bit(symbols[i]));
    // The array and its strings are one allocation, so this single call frees both.
    std::free(symbols);
    return lines.join(u'\n');
}

} // namespace velmor
