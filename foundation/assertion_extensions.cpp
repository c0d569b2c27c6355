#include "foundation/assertion_extensions.h"

#include "foundation/QKLog.h"

using namespace Qt::StringLiterals;

namespace QKFoundation::detail {

namespace {

// The last component of a path, as the path's own text (a trailing "/" does not count).
QString lastPathComponent(QAnyStringView path)
{
    QString text = path.toString();
    while (text.size() > 1 && text.endsWith(u'/'))
        text.chop(1);
    if (text == u"/")
        return text;
    return text.mid(text.lastIndexOf(u'/') + 1);
}

[[noreturn]] void raise(const QString& exceptionName, QAnyStringView description, velmor::FormatArgs args)
{
    // The filled description is the reason as it stands: "%" signs in it are not read again.
    velmor::raise(exceptionName, velmor::formatv(description.toString(), args));
}

} // namespace

void failInFunction(QAnyStringView function, QAnyStringView file, std::int64_t line, const QString& exceptionName,
                    QAnyStringView description, velmor::FormatArgs args)
{
    QKLog::logAlways(true).log(
        velmor::format(u"*** Assertion failure in %@(), %@:%ld"_s, function.toString(), lastPathComponent(file), line));
    raise(exceptionName, description, args);
}

void failInMethod(QAnyStringView method, const velmor::Object* object, const std::type_info* type, QAnyStringView file, std::int64_t line,
                  const QString& exceptionName, QAnyStringView description, velmor::FormatArgs args)
{
    const QString mark = type ? u"+"_s : u"-"_s;
    const QString className = type ? velmor::Object::classNameFor(*type) : object ? object->className() : QString();
    QKLog::logAlways(true).log(
        velmor::format(u"*** Assertion failure in %@[%@ %@], %@:%ld"_s, mark, className, method.toString(), lastPathComponent(file), line));
    raise(exceptionName, description, args);
}

} // namespace QKFoundation::detail
