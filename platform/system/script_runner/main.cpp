// velmor-script-runner: runs one handler of a call script for the program, which starts
// it with its memory bounded, reads its requests, answers them and kills it at the time
// limit. It speaks the line protocol of system/script_protocol.h on its standard input and
// output, and ends after the outcome; when the program goes away it ends at once.

#include "script_interpreter.h"
#include "script_protocol.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace {

namespace protocol = velmor::script_protocol;

// Lines on the standard input and output, read and written unbuffered: the program waits
// for each line as a whole.
class Lines {
public:
    // The next line without its newline; std::nullopt at the end of the input or past `limit`.
    std::optional<QByteArray> read(qsizetype limit)
    {
        for (;;) {
            // Only what came since the last look can hold the newline: a long line is
            // scanned once, not once per chunk.
            const qsizetype end = m_buffer.indexOf('\n', m_scanned);
            if (end >= 0) {
                QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                m_scanned = 0;
                return line;
            }
            m_scanned = m_buffer.size();
            if (m_buffer.size() > limit)
                return std::nullopt;
            char chunk[65536];
            const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return std::nullopt;
            m_buffer.append(chunk, got);
        }
    }

    bool write(const QByteArray& line)
    {
        qsizetype done = 0;
        while (done < line.size()) {
            const ssize_t put = ::write(STDOUT_FILENO, line.constData() + done, static_cast<size_t>(line.size() - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
        }
        return true;
    }

private:
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // the buffer's bytes known to hold no newline
};

// The host calls, passed to the program; each waits for its answer.
class ProgramHost final : public velmor::InterpreterHost {
public:
    explicit ProgramHost(Lines& lines)
        : m_lines(lines)
    {}

    bool run(const QString& program, const QStringList& arguments) override
    {
        return ask({{QStringLiteral("call"), QStringLiteral("run")},
                    {QStringLiteral("program"), program},
                    {QStringLiteral("arguments"), protocol::fromList(arguments)}});
    }
    bool openUrl(const QString& url) override
    {
        return ask({{QStringLiteral("call"), QStringLiteral("openUrl")}, {QStringLiteral("url"), url}});
    }

private:
    bool ask(const QJsonObject& call)
    {
        if (!m_lines.write(protocol::encode(call)))
            std::_Exit(EXIT_FAILURE);
        const std::optional<QByteArray> line = m_lines.read(protocol::kMaxLineBytes);
        const std::optional<QJsonObject> answer = line ? protocol::decode(*line) : std::nullopt;
        if (!answer) // the program is gone or confused: nothing the script does matters now
            std::_Exit(EXIT_FAILURE);
        return answer->value(QStringLiteral("result")).toBool();
    }

    Lines& m_lines;
};

} // namespace

int main(int argc, char** argv)
{
    const QCoreApplication application(argc, argv);
    Lines lines;
    const std::optional<QByteArray> line = lines.read(protocol::kMaxRequestBytes);
    const std::optional<QJsonObject> request = line ? protocol::decode(*line) : std::nullopt;
    if (!request)
        return EXIT_FAILURE;
    // The script's time runs from here: starting the runner is not the script's doing.
    if (!lines.write(protocol::encode({{QStringLiteral("ready"), true}})))
        return EXIT_FAILURE;
    ProgramHost host(lines);
    const velmor::InterpreterOutcome outcome = velmor::interpretScriptFunction(
        request->value(QStringLiteral("source")).toString(), request->value(QStringLiteral("fileName")).toString(),
        request->value(QStringLiteral("function")).toString(), protocol::toList(request->value(QStringLiteral("arguments"))), host);
    const bool told = lines.write(
        protocol::encode({{QStringLiteral("status"), QString::fromLatin1(outcome.status)}, {QStringLiteral("message"), outcome.message}}));
    return told ? EXIT_SUCCESS : EXIT_FAILURE;
}
