// The settings over an arbitrary settings file: loaded, one setting changed, saved, and
// the saved file read back as a new start reads it. The file may be refused (moved aside)
// but the start never crashes or runs away, the save always succeeds, the saved file holds
// what the settings held (dates to the second below, as XML keeps them) and is never larger
// than the settings' limit, and the next start takes it as it is.
#include "core/log_sink.h"
#include "core/property_list.h"
#include "core/user_defaults.h"

#include "fuzz_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>

using velmor::Array;
using velmor::Dictionary;
using velmor::UserDefaults;
using velmor::Value;
using velmor::fuzz::check;

namespace {

const QString kDomain = QStringLiteral("org.velmor.fuzz");

void ignoreLogLine(const QString&) {}

// A configuration folder of this process's own, made once.
const QString& configFolder()
{
    static const QString folder = [] {
        static QTemporaryDir home;
        const QString config = home.path() + QStringLiteral("/config");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        velmor::setLogSink(&ignoreLogLine);
        return config;
    }();
    return folder;
}

// The value as the XML file keeps it: dates to the second below. The settings took the
// value only once its size written out was bounded, so the walk is bounded too.
Value asWritten(const Value& v)
{
    switch (v.type()) {
    case Value::Type::Date: return Value(velmor::Date{std::floor(v.date().secondsSinceReferenceDate)});
    case Value::Type::Array: {
        Array a;
        for (const Value& e : v.array())
            a.append(asWritten(e));
        return Value(std::move(a));
    }
    case Value::Type::Dictionary: {
        Dictionary d;
        const Dictionary& source = v.dictionary();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            d.insert(it.key(), asWritten(it.value()));
        return Value(std::move(d));
    }
    default: return v;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString& folder = configFolder();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString path = folder + u'/' + kDomain + QStringLiteral(".plist");
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly));
        check(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) == static_cast<qint64>(size));
    }

    Value expected;
    {
        UserDefaults defaults(kDomain);
        const Dictionary read = defaults.persistentDomain();
        defaults.setObject(QStringLiteral("FuzzChanged"), QStringLiteral("saved"));
        check(defaults.synchronize());
        // Refused only when it would take the settings past their limit.
        const Dictionary changed = defaults.persistentDomain();
        check(changed.value(QStringLiteral("FuzzChanged")) == Value("saved") || changed == read);
        expected = asWritten(Value(changed));
    }
    check(QFileInfo(path).size() <= static_cast<qint64>(UserDefaults::kMaxExpandedSize) + 1024);
    check(velmor::PropertyList::readFile(path) == expected);

    // The next start takes the saved file whole and moves nothing aside.
    const QStringList before = QDir(folder).entryList(QDir::Files);
    UserDefaults again(kDomain);
    check(Value(again.persistentDomain()) == expected);
    check(QDir(folder).entryList(QDir::Files) == before);
    return 0;
}
