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

// The four characters of a line entry's key ("conn" + number + "_..."), or none.
std::optional<QString> lineNumberOfKey(const QString& key)
{
    if (key.size() < 9 || !key.startsWith(u"conn"_s) || key.at(8) != u'_')
        return std::nullopt;
    return key.mid(4, 4);
}

} // namespace

QList<QByteArray> txtEntriesFromInfo(const velmor::Dictionary& info, QStringList* skipped)
{
    QList<QByteArray> entries;
    for (auto it = info.cbegin(); it != info.cend(); ++it) {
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
    for (const QByteArray& entry : entries) {
        const qsizetype equals = entry.indexOf('=');
        const QByteArrayView key = equals < 0 ? QByteArrayView() : QByteArrayView(entry).first(equals);
        if (!isPlainKey(key)) {
            if (skipped)
                skipped->append(QString::fromLatin1(entry.left(64)));
            continue;
        }
        const QString name = QString::fromLatin1(key);
        if (!data.contains(name))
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
        texts.insert(it.key(), text);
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
