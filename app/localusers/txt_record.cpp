#include "localusers/txt_record.h"

#include "foundation/QKLog.h"
#include "system/dns_sd.h"

#include <QStringDecoder>

#include <set>

using namespace Qt::Literals::StringLiterals;

namespace localusers {

namespace {

bool isPlainKey(QByteArrayView key)
{
    if (key.isEmpty())
        return false;
    for (const char c : key) {
        if (c < 0x20 || c > 0x7e || c == '=')
            return false;
    }
    return true;
}

// The line a key belongs to, as the service reads lines: the four characters after
// "conn" of any key that begins with "conn"; none for other keys.
std::optional<QString> lineNumberOfKey(const QString& key)
{
    if (!key.startsWith(u"conn"_s))
        return std::nullopt;
    return key.mid(4, 4);
}

// Keys are compared without letter case (RFC 6763); a key that is one of the system's
// own in another case is read under the system's spelling.
QString canonicalKey(const QString& key)
{
    static const QStringList known{u"txtvers"_s, u"name"_s, u"id"_s,           u"hash_pic"_s,
                                   u"version"_s, u"time"_s, u"macosversion"_s, u"statenum"_s};
    static const QStringList lineSuffixes{u"_number"_s, u"_pluginID"_s, u"_serviceID"_s, u"_default"_s, u"_state"_s, u"_name"_s};
    for (const QString& own : known) {
        if (key.compare(own, Qt::CaseInsensitive) == 0)
            return own;
    }
    if (key.size() > 8 && key.startsWith(u"conn"_s, Qt::CaseInsensitive)) {
        const QString suffix = key.mid(8);
        for (const QString& own : lineSuffixes) {
            if (suffix.compare(own, Qt::CaseInsensitive) == 0)
                return u"conn"_s + key.mid(4, 4) + own;
        }
    }
    return key;
}

// Control characters (line breaks, escapes) and bidirectional embeddings, overrides and
// isolates would change how a colleague's text is drawn: they are taken out.
QString withoutControls(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c.category() == QChar::Other_Control || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069))
            continue;
        clean.append(c);
    }
    return clean;
}

} // namespace

QList<QByteArray> txtEntriesFromInfo(const velmor::Dictionary& info, QStringList* skipped)
{
    QList<QByteArray> entries;
    // "txtvers" leads the record (RFC 6763); the rest keep the dictionary's order.
    velmor::Dictionary ordered = info;
    if (const auto version = info.constFind(u"txtvers"_s); version != info.cend()) {
        if (version->isString())
            entries.append("txtvers=" + version->string().toUtf8());
        else if (skipped)
            skipped->append(version.key());
        ordered.remove(version.key());
    }
    for (auto it = ordered.cbegin(); it != ordered.cend(); ++it) {
        const QByteArray key = it.key().toUtf8();
        const QByteArray entry = key + '=' + (it.value().isString() ? it.value().string().toUtf8() : QByteArray());
        if (!it.value().isString() || !isPlainKey(key) || entry.size() > kMaxTxtEntryBytes) {
            if (skipped)
                skipped->append(it.key());
            continue;
        }
        entries.append(entry);
    }
    return entries;
}

QMap<QString, QByteArray> txtDataFromEntries(const QList<QByteArray>& entries, QStringList* skipped)
{
    QMap<QString, QByteArray> data;
    std::set<QString> seen;
    for (const QByteArray& entry : entries) {
        const qsizetype equals = entry.indexOf('=');
        const QByteArrayView key = equals < 0 ? QByteArrayView() : QByteArrayView(entry).first(equals);
        if (!isPlainKey(key)) {
            if (skipped)
                skipped->append(QString::fromLatin1(entry.left(64)));
            continue;
        }
        const QString name = canonicalKey(QString::fromLatin1(key));
        if (!seen.insert(name.toLower()).second)
            continue; // of a key given twice, in any letter case, the first counts
        data.insert(name, entry.mid(equals + 1));
    }
    return data;
}

velmor::Dictionary textsFromTxtData(const QMap<QString, QByteArray>& data)
{
    std::set<QString> lines;
    velmor::Dictionary texts;
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        QByteArray bytes = it.value();
        if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
            bytes.truncate(zero);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            continue;
        if (const auto line = lineNumberOfKey(it.key())) {
            // Keys are visited in order, so the lowest line numbers fill the groups.
            if (!lines.contains(*line) && lines.size() >= static_cast<size_t>(kMaxLineGroups))
                continue;
            lines.insert(*line);
        }
        texts.insert(it.key(), withoutControls(text));
    }
    return texts;
}

namespace TXTRecordHelpers {

QMap<QString, QByteArray> dictionaryFromTxtRecord(const QByteArray& wire)
{
    if (wire.isEmpty()) {
        QKLog::logFunctionName("dictionaryFromTxtRecord").logAlways(true).log(u"empty txt record"_s);
        return {};
    }
    return txtDataFromEntries(velmor::txtEntriesFromWire(wire, kMaxTxtEntries));
}

QByteArray txtRecordFromDictionary(const velmor::Dictionary& dictionary)
{
    QByteArray record;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        if (!it.value().isString()) {
            QKLog::logFunctionName("txtRecordFromDictionary")
                .logAlways(true)
                .logWithFormat(u"encountered non-string object for key: %@ (will skip it)"_s, it.key());
            continue;
        }
        const QByteArray entry = it.key().toUtf8() + '=' + it.value().string().toUtf8();
        if (entry.size() >= 256) {
            QKLog::logFunctionName("txtRecordFromDictionary")
                .logAlways(true)
                .logWithFormat(u"encountered a string longer than 255 bytes for key: %@  (will skip it)"_s, it.key());
            continue;
        }
        record.append(entry);
        record.append('\x01');
    }
    return record;
}

} // namespace TXTRecordHelpers

} // namespace localusers
