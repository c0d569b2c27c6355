#pragma once

// The line protocol between the program and its script runner (velmor-script-runner, the
// child process that runs one call-script handler). Every message is one line: a compact
// JSON object and a newline (JSON escapes every newline inside a text).
//
//   program -> runner, first:  {"source": s, "fileName": s, "function": s, "arguments": [s]}
//   runner -> program, then:   {"ready": true}    the script's time limit runs from here
//   runner -> program:         {"call": "run", "program": s, "arguments": [s]}
//                              {"call": "openUrl", "url": s}
//   program -> runner:         {"result": b}      the answer to each call, in turn
//   runner -> program, last:   {"status": s, "message": s}
//
// The status is one of the names below. Each side refuses a line longer than its bound.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmor::script_protocol {

// The first line: the script's source and what to call.
inline constexpr qsizetype kMaxRequestBytes = qsizetype{16} << 20;
// Any other line: a host call, an answer, the outcome.
inline constexpr qsizetype kMaxLineBytes = qsizetype{1} << 20;
// The error of an outcome is cut to this many characters: an error names values, and a
// value can be as large as the script's heap.
inline constexpr qsizetype kMaxMessageLength = 2000;

inline constexpr char kCompleted[] = "Completed";
inline constexpr char kNotLoaded[] = "NotLoaded";
inline constexpr char kNoSuchFunction[] = "NoSuchFunction";
inline constexpr char kFailed[] = "Failed";

inline QByteArray encode(const QJsonObject& message)
{
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// The object of one line (with or without its newline); std::nullopt when it is none.
inline std::optional<QJsonObject> decode(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

inline QJsonArray fromList(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

// The texts of a JSON array; anything else in it becomes an empty text.
inline QStringList toList(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& entry : value.toArray())
        list.append(entry.toString());
    return list;
}

} // namespace velmor::script_protocol
