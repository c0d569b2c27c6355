#pragma once

// A text in coloured runs, written as an RTF document and read back from one.
//
// The writer emits RTF 1 with a colour table, one \cf switch per run, "\line" for a line
// feed, "\\", "\{", "\}" escaped and every character beyond ASCII as \uN? (UTF-16 units).
// The reader takes what the writer emits and reads the text and the colours of other RTF
// files as far as they use the same words: other control words are skipped, and so are
// destinations ("{\*...}", the font and style tables, pictures, ...).

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

class RtfDocument {
public:
    struct Run {
        QString text;
        QColor colour;
        bool operator==(const Run&) const = default;
    };

    const QList<Run>& runs() const { return m_runs; }
    // The whole text, without colours.
    QString text() const;
    bool isEmpty() const { return m_runs.isEmpty(); }

    // Adds text at the end; it joins the last run when it has the same colour.
    void append(const QString& text, const QColor& colour);

    QByteArray toRtf() const;
    static RtfDocument fromRtf(const QByteArray& rtf);

private:
    QList<Run> m_runs;
};
