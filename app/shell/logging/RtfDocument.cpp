/*
 * Writes coloured text runs as RTF and parses such RTF back into runs. Writing first collects the
 * distinct colours, so that a run can name its colour by table position, then emits the header,
 * the table and the escaped text. Reading is one forward pass over the bytes: a stack holds one
 * state per open group, control words change the top state, and all text goes through one function
 * that looks up the colour and appends to the document. The colour table therefore has to stand
 * before the text that uses it.
 */
#include "shell/logging/RtfDocument.h"

#include <QStringList>

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

QByteArray escaped(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'\\' || unit == u'{' || unit == u'}') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit == u'\n') {
            // The raw line feed ends the control word. The reader drops raw line feeds, so it does
            // not count as a second line break.
            out += "\\line\n";
        } else if (unit == u'\t') {
            out += "\\tab ";
        } else if (unit >= 0x20 && unit < 0x7f) {
            out += static_cast<char>(unit);
        } else if (unit >= 0x80) {
            out += "\\u" + QByteArray::number(static_cast<qint16>(unit)) + '?';
        }
        // Other control characters have no place in the document.
    }
    return out;
}

// A byte of the ANSI code page, which "\ansi" documents (ours among them) use: Latin-1 but
// for 0x80 to 0x9F, where word processors keep the euro sign, typographic quotes and
// dashes. The five bytes the code page leaves free stay as they are.
QChar windows1252Character(unsigned char byte)
{
    static constexpr char16_t kHighControls[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    // Byte 0x80 takes entry 0, the euro sign; 0xE9 lies outside the table and maps to U+00E9
    // directly.
    return byte >= 0x80 && byte < 0xA0 ? QChar(kHighControls[byte - 0x80]) : QChar(char16_t(byte));
}

// Reads RTF as far as the writer above goes.
class Reader {
public:
    explicit Reader(const QByteArray& rtf)
        : m_in(rtf)
    {}

    RtfDocument read()
    {
        struct State {
            int colour = 0;
            int skipUnits = 1; // \ucN: characters that stand in for a \u character
            bool skip = false; // a destination whose text is not document text
        };
        // The bottom state stands for text outside any group and is never removed, so a surplus
        // closing brace still leaves a state to work on.
        QList<State> stack{State{}};
        while (m_pos < m_in.size()) {
            const char c = m_in.at(m_pos);
            if (c == '{') {
                ++m_pos;
                stack.append(stack.constLast());
                // A group that opens with "\*" or a known destination is not text.
                if (peekWord() == "*" || isDestination(peekWord()))
                    stack.last().skip = true;
            } else if (c == '}') {
                ++m_pos;
                if (stack.size() > 1)
                    stack.removeLast();
            } else if (c == '\\') {
                ++m_pos;
                controlWord(stack.last());
            } else if (c == '\r' || c == '\n') {
                // Raw line breaks only lay out the source; breaks in the text come as control
                // words.
                ++m_pos;
            } else {
                ++m_pos;
                if (!stack.constLast().skip)
                    text(QString(windows1252Character(static_cast<unsigned char>(c))), stack.constLast().colour);
            }
        }
        return m_document;
    }

private:
    template <class State>
    void controlWord(State& state)
    {
        if (m_pos >= m_in.size())
            return;
        const char c = m_in.at(m_pos);
        if (!isalpha(static_cast<unsigned char>(c))) {
            ++m_pos;
            // In a skipped group the hex digits after an apostrophe stay in the input, where
            // read() drops them as skipped text.
            if (state.skip)
                return;
            if (c == '\\' || c == '{' || c == '}')
                text(QString(QChar::fromLatin1(c)), state.colour);
            else if (c == '\'' && m_pos + 2 <= m_in.size()) {
                // Two hex digits name a code page byte: \'80 gives 0x80 and so the euro sign. Both
                // are consumed even when they are not hex, and then add nothing.
                bool ok = false;
                const int code = m_in.mid(m_pos, 2).toInt(&ok, 16);
                m_pos += 2;
                if (ok)
                    text(QString(windows1252Character(static_cast<unsigned char>(code))), state.colour);
            } else if (c == '\n' || c == '\r') {
                text(QStringLiteral("\n"), state.colour);
            }
            return;
        }
        const QByteArray word = readWord();
        std::optional<int> parameter = readParameter();
        // One space after a control word belongs to the word; a second one is text.
        if (m_pos < m_in.size() && m_in.at(m_pos) == ' ')
            ++m_pos;
        if (word == "colortbl") {
            readColourTable();
            // The table reader stops before the closing brace, so read() still sees it and ends
            // the group.
            state.skip = true;
            return;
        }
        // This word and \cf change only the state and add no text, so they come before the skip
        // test.
        if (word == "uc" && parameter) {
            state.skipUnits = std::max(0, *parameter);
            return;
        }
        if (word == "cf") {
            state.colour = parameter.value_or(0);
            return;
        }
        if (state.skip)
            return;
        if (word == "line" || word == "par")
            text(QStringLiteral("\n"), state.colour);
        else if (word == "tab")
            text(QStringLiteral("\t"), state.colour);
        else if (word == "u" && parameter) {
            // Undoes the writer's signed form: -3 becomes 0xFFFD, and so does an unsigned 65533
            // from another writer.
            text(QString(QChar(static_cast<char16_t>(static_cast<qint16>(*parameter)))), state.colour);
            skipFallback(state.skipUnits);
        }
    }

    // Looks ahead without moving, so controlWord() still meets the word afterwards. An empty
    // result means that no control word follows.
    QByteArray peekWord() const
    {
        qsizetype pos = m_pos;
        if (pos >= m_in.size() || m_in.at(pos) != '\\')
            return {};
        ++pos;
        if (pos < m_in.size() && m_in.at(pos) == '*')
            return QByteArrayLiteral("*");
        const qsizetype start = pos;
        while (pos < m_in.size() && isalpha(static_cast<unsigned char>(m_in.at(pos))))
            ++pos;
        return m_in.mid(start, pos - start);
    }

    static bool isDestination(const QByteArray& word)
    {
        static const QList<QByteArray> destinations{"fonttbl",   "stylesheet",        "info",    "pict",  "header", "footer",
                                                    "listtable", "listoverridetable", "filetbl", "revtbl"};
        return destinations.contains(word);
    }

    QByteArray readWord()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_in.size() && isalpha(static_cast<unsigned char>(m_in.at(m_pos))))
            ++m_pos;
        return m_in.mid(start, m_pos - start);
    }

    std::optional<int> readParameter()
    {
        // Takes at most ten characters, the sign included. No digits, a lone minus or a number too
        // large for int give no value, but what was read stays consumed.
        const qsizetype start = m_pos;
        if (m_pos < m_in.size() && m_in.at(m_pos) == '-')
            ++m_pos;
        while (m_pos < m_in.size() && isdigit(static_cast<unsigned char>(m_in.at(m_pos))) && m_pos - start < 10)
            ++m_pos;
        bool ok = false;
        const int value = m_in.mid(start, m_pos - start).toInt(&ok);
        return ok ? std::optional<int>(value) : std::nullopt;
    }

    // After \colortbl up to the group's end: ";"-ended entries of \red \green \blue; the
    // first (empty) entry is the automatic colour.
    void readColourTable()
    {
        m_colours.clear();
        QColor current(Qt::black);
        bool any = false;
        while (m_pos < m_in.size() && m_in.at(m_pos) != '}') {
            const char c = m_in.at(m_pos);
            if (c == ';') {
                // An entry is stored at its semicolon, so ";\red255\green0\blue0;" gives black at
                // index 0 and red at index 1, which is what \cf1 then selects.
                m_colours.append(any ? current : QColor(Qt::black));
                current = QColor(Qt::black);
                any = false;
                ++m_pos;
            } else if (c == '\\') {
                ++m_pos;
                const QByteArray word = readWord();
                // QColor accepts components from 0 to 255 only; a missing number counts as 0.
                const int value = std::clamp(readParameter().value_or(0), 0, 255);
                if (word == "red")
                    current.setRed(value), any = true;
                else if (word == "green")
                    current.setGreen(value), any = true;
                else if (word == "blue")
                    current.setBlue(value), any = true;
                if (m_pos < m_in.size() && m_in.at(m_pos) == ' ')
                    ++m_pos;
            } else {
                ++m_pos;
            }
        }
    }

    // A plain byte, a \'xx escape or a control word with its number counts as one unit. A brace
    // ends the skipping early, so that read() keeps its group stack in step.
    void skipFallback(int units)
    {
        for (int i = 0; i < units && m_pos < m_in.size(); ++i) {
            const char c = m_in.at(m_pos);
            if (c == '{' || c == '}')
                return;
            if (c == '\\') {
                ++m_pos;
                if (m_pos < m_in.size() && m_in.at(m_pos) == '\'')
                    m_pos += 3;
                else {
                    readWord();
                    readParameter();
                    if (m_pos < m_in.size() && m_in.at(m_pos) == ' ')
                        ++m_pos;
                }
            } else {
                ++m_pos;
            }
        }
    }

    void text(const QString& text, int colourIndex)
    {
        // Index 0, the automatic colour, and an index beyond the table both give black.
        const QColor colour = colourIndex > 0 && colourIndex < m_colours.size() ? m_colours.at(colourIndex) : QColor(Qt::black);
        m_document.append(text, colour);
    }

    // Only a reference: the bytes must outlive the reader, as they do in fromRtf(), which reads
    // within one expression.
    const QByteArray& m_in;
    qsizetype m_pos = 0;
    QList<QColor> m_colours;
    RtfDocument m_document;
};

} // namespace

QString RtfDocument::text() const
{
    QString all;
    for (const Run& run : m_runs)
        all += run.text;
    return all;
}

void RtfDocument::append(const QString& text, const QColor& colour)
{
    // An empty text makes no run, so a document without runs is one without text.
    if (text.isEmpty())
        return;
    if (!m_runs.isEmpty() && m_runs.constLast().colour == colour)
        m_runs.last().text += text;
    else
        m_runs.append(Run{text, colour});
}

QByteArray RtfDocument::toRtf() const
{
    QList<QColor> colours;
    for (const Run& run : m_runs)
        if (!colours.contains(run.colour))
            colours.append(run.colour);
    // The lone semicolon after \colortbl is the automatic colour's entry, so the document's own
    // colours count from 1.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl\\f0\\fmodern\\fcharset0 DejaVu Sans Mono;}\n{\\colortbl;";
    for (const QColor& colour : colours)
        out += "\\red" + QByteArray::number(colour.red()) + "\\green" + QByteArray::number(colour.green()) + "\\blue" +
               QByteArray::number(colour.blue()) + ';';
    out += "}\n\\f0\\fs22 ";
    // Runs in red, blue and red again get \cf1, \cf2 and \cf1. The space ends the number; without
    // it a text that starts with a digit would run into the index.
    for (const Run& run : m_runs)
        out += "\\cf" + QByteArray::number(colours.indexOf(run.colour) + 1) + ' ' + escaped(run.text);
    out += "}\n";
    return out;
}

RtfDocument RtfDocument::fromRtf(const QByteArray& rtf)
{
    return Reader(rtf).read();
}
