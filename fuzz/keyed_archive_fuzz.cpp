// The keyed-archive reader over arbitrary property lists: it may refuse the archive or mark
// references invalid, with a reason, but never crashes, loops or reads past an object. A
// coded class reads its record through every keyed operation.
#include "core/keyed_archive.h"
#include "core/object.h"

#include "fuzz_check.h"

#include <QString>

#include <optional>

using velmor::fuzz::check;

namespace {

class Record : public velmor::Object {
public:
    static std::shared_ptr<velmor::Object> decode(velmor::KeyedUnarchiver& coder)
    {
        auto record = std::make_shared<Record>();
        coder.containsValueForKey(QStringLiteral("name"));
        coder.decodeStringForKey(QStringLiteral("name"));
        coder.decodeBoolForKey(QStringLiteral("flag"));
        coder.decodeInt32ForKey(QStringLiteral("count"));
        coder.decodeInt64ForKey(QStringLiteral("total"));
        record->child = coder.decodeObjectForKey(QStringLiteral("child"));
        record->items = coder.decodeObjectForKey(QStringLiteral("items"));
        // An array read element by element inside a record, stopping at its first null.
        coder.decodeArrayForKey(QStringLiteral("list"), [](qsizetype, const velmor::ArchivedObject& element) {
            check(!element.isInvalid());
            return !element.isNull();
        });
        return record;
    }
    velmor::ArchivedObject child;
    velmor::ArchivedObject items;
};

// Walks what was read; every invalid reference says why.
void walk(const velmor::ArchivedObject& object, int depth)
{
    check(depth <= velmor::KeyedUnarchiver::kMaxDepth + 2);
    switch (object.kind()) {
    case velmor::ArchivedObject::Kind::Invalid: check(!object.reason().isEmpty()); break;
    case velmor::ArchivedObject::Kind::Object:
        check(object.object() != nullptr);
        if (const auto record = object.objectAs<Record>()) {
            walk(record->child, depth + 1);
            walk(record->items, depth + 1);
        }
        break;
    case velmor::ArchivedObject::Kind::Array:
        for (const velmor::ArchivedObject& element : object.elements()) {
            check(!element.isInvalid()); // left out of the array
            walk(element, depth + 1);
        }
        break;
    case velmor::ArchivedObject::Kind::Dictionary:
        for (const auto& [key, value] : object.entries()) {
            check(!value.isInvalid());
            walk(value, depth + 1);
        }
        break;
    default: break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const velmor::KeyedUnarchiver::DecodeFunctions classes{{QStringLiteral("Record"), &Record::decode}};
    QString error;
    const auto root = velmor::KeyedUnarchiver::unarchivedRootObject(bytes, classes, &error);
    check(root.has_value() || !error.isEmpty());
    if (root)
        walk(*root, 0);

    // The root read element by element, stopping after two, then whole by the same reader.
    velmor::KeyedUnarchiver unarchiver(bytes, classes);
    if (!unarchiver.isValid())
        return 0;
    qsizetype handed = 0;
    qsizetype last = -1;
    QString problem;
    const std::optional<qsizetype> count = unarchiver.decodeArrayForKey(
        QStringLiteral("root"),
        [&](qsizetype i, const velmor::ArchivedObject& element) {
            check(i > last); // in their stored order, each once
            last = i;
            walk(element, 1);
            return ++handed < 2;
        },
        &problem);
    check(count.has_value() || !problem.isEmpty());
    check(!count || last < *count);
    walk(unarchiver.decodeObjectForKey(QStringLiteral("root")), 0);
    return 0;
}
