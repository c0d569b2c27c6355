/*
 * Describes the running system as a dictionary, taking names from an os-release file and version
 * numbers from the kernel release. systemVersionDictionary() first copies the configured sources
 * under a lock, then reads and parses without it. Nothing is cached, so a change of sources takes
 * effect at the next call.
 */
#include "foundation/system_version.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <mutex>

#include <sys/utsname.h>

namespace QKFoundation {
namespace {

// Replacements for the system's own sources; an unset member means that the real one is read. The
// mutex guards both members.
struct Sources {
    std::mutex mutex;
    std::optional<QString> osReleaseFile;
    std::optional<QString> kernelRelease;
};

Sources& sources()
{
    static Sources s;
    return s;
}

// One value of an os-release assignment: shell-like quoting, backslash escapes.
QString unquote(QStringView raw)
{
    QString out;
    // A null QChar means outside quotes; otherwise this is the quote that must close. The other
    // kind of quote inside is plain text, and within single quotes a backslash is too. So "a\"b"
    // in double quotes gives a"b. A backslash at the very end is kept.
    QChar quote;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (quote.isNull() && (c == u'"' || c == u'\'')) {
            quote = c;
        } else if (!quote.isNull() && c == quote) {
            quote = QChar();
        } else if (c == u'\\' && quote != u'\'' && i + 1 < raw.size()) {
            out += raw[++i];
        } else {
            out += c;
        }
    }
    return out;
}

QHash<QString, QString> readOsRelease(const QString& path)
{
    QHash<QString, QString> fields;
    QFile file(path);
    // An unreadable file gives no fields, which the caller treats like an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return fields;
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        const qsizetype equals = trimmed.indexOf(u'=');
        // -1 means no "=" and 0 means no name before it. Only the first "=" splits, so a value may
        // hold more of them; a repeated name keeps its last value.
        if (trimmed.startsWith(u'#') || equals <= 0)
            continue;
        fields.insert(trimmed.left(equals), unquote(QStringView(trimmed).mid(equals + 1)));
    }
    return fields;
}

QString systemKernelRelease()
{
    struct utsname name {};
    if (::uname(&name) != 0)
        return {};
    return QString::fromLocal8Bit(name.release);
}

// Leaves a key out instead of storing an empty text, so a missing key means that the fact is
// unknown.
void insertUnlessEmpty(velmor::Dictionary& dictionary, const QString& key, const QString& value)
{
    if (!value.isEmpty())
        dictionary.insert(key, velmor::Value(value));
}

} // namespace

velmor::Dictionary systemVersionDictionary()
{
    std::optional<QString> osReleaseFile;
    std::optional<QString> kernelRelease;
    {
        Sources& s = sources();
        std::lock_guard lock(s.mutex);
        osReleaseFile = s.osReleaseFile;
        kernelRelease = s.kernelRelease;
    }

    QHash<QString, QString> osRelease;
    if (osReleaseFile) {
        osRelease = readOsRelease(*osReleaseFile);
    } else {
        osRelease = readOsRelease(QStringLiteral("/etc/os-release"));
        // The second path is tried only when the first gives no fields. A configured file has no
        // such fallback.
        if (osRelease.isEmpty())
            osRelease = readOsRelease(QStringLiteral("/usr/lib/os-release"));
    }
    const QString release = kernelRelease ? *kernelRelease : systemKernelRelease();
    static const QRegularExpression dottedNumber(QStringLiteral("^[0-9]+(\\.[0-9]+)*"));

    velmor::Dictionary dictionary;
    insertUnlessEmpty(dictionary, QStringLiteral("ProductName"), osRelease.value(QStringLiteral("NAME")));
    const QString versionId = osRelease.value(QStringLiteral("VERSION_ID"));
    insertUnlessEmpty(dictionary, QStringLiteral("ProductUserVisibleVersion"),
                      versionId.isEmpty() ? osRelease.value(QStringLiteral("VERSION")) : versionId);
    // Takes the leading dotted number: "1.2.3-abc" gives "1.2.3" here and stays whole as the build
    // version. A release that starts otherwise gives no match, and the key is left out.
    insertUnlessEmpty(dictionary, QStringLiteral("ProductVersion"), dottedNumber.match(release).captured(0));
    insertUnlessEmpty(dictionary, QStringLiteral("ProductBuildVersion"), release);
    return dictionary;
}

void setSystemVersionSourcesForTesting(std::optional<QString> osReleaseFile, std::optional<QString> kernelRelease)
{
    Sources& s = sources();
    // Both sources change under one lock, so a reader never sees a new one beside an old one.
    // Passing std::nullopt brings back the system's own source.
    std::lock_guard lock(s.mutex);
    s.osReleaseFile = std::move(osReleaseFile);
    s.kernelRelease = std::move(kernelRelease);
}

} // namespace QKFoundation
