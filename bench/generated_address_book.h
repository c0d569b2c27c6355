#pragma once

// A desktop address book of generated cards, one card a file as a CardDAV sync tool
// keeps them, in a temporary folder: made-up first and last names of syllables, an
// organisation, an e-mail address, three numbers (work, mobile and a labelled fax), some
// cards with a 20 KB picture. shared() holds 10,000 cards, one in ten with a picture, made
// once per process on first use. Every book is dated an hour back, as a synced folder is:
// a folder changed within the last second is read a second time by the store, which would
// land in the middle of a measurement.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <thread>

namespace bench {

inline constexpr int kGeneratedCards = 10000;

// A made-up word of `syllables` syllables, capitalised; the same seed gives the same word.
inline QString generatedWord(int seed, int syllables)
{
    static const QStringList kSyllables =
        QStringLiteral("an ber da el fa gor hil is jo ka lin ma nor os pe qui ri sa to ul ve wi xa yo zu").split(u' ');
    QString text;
    for (int i = 0; i < syllables; ++i) {
        text += kSyllables.at(seed % kSyllables.size());
        seed = seed / kSyllables.size() + i * 7 + 3;
    }
    text[0] = text[0].toUpper();
    return text;
}

// The first name of card `i`.
inline QString generatedFirstName(int i)
{
    return generatedWord(i, 2);
}

class GeneratedAddressBook {
public:
    QString path() const { return m_dir.path(); }
    qsizetype pictureBytes() const { return m_pictureBytes; }

    static GeneratedAddressBook& shared()
    {
        static GeneratedAddressBook made(kGeneratedCards, 10);
        return made;
    }

    // `cards` cards, one in `pictureEvery` with a picture (none for 0).
    GeneratedAddressBook(int cards, int pictureEvery)
    {
        const QByteArray png = twentyKilobytePicture();
        m_pictureBytes = png.size();
        const QByteArray picture = folded("PHOTO;ENCODING=b;TYPE=PNG:" + png.toBase64());
        for (int i = 0; i < cards; ++i) {
            const QString first = generatedFirstName(i);
            const QString last = generatedWord(i * 31 + 5, 3);
            QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + QByteArray::number(i) + "\r\nN:" + last.toUtf8() + ";" +
                              first.toUtf8() + ";;;\r\nFN:" + first.toUtf8() + " " + last.toUtf8() +
                              "\r\nORG:" + generatedWord(i % 97, 2).toUtf8() + " GmbH\r\nEMAIL;type=INTERNET:" + first.toLower().toUtf8() +
                              "@example.com\r\n" + "TEL;type=WORK:+49 30 " + QByteArray::number(1000000 + i) + "\r\n" +
                              "TEL;type=CELL:+49 171 " + QByteArray::number(5000000 + i) + "\r\n" + "item1.TEL:+49 40 " +
                              QByteArray::number(2000000 + i) + "\r\nitem1.X-ABLabel:_$!<OtherFAX>!$_\r\n";
            if (pictureEvery > 0 && i % pictureEvery == 0)
                card += picture + "\r\n";
            card += "END:VCARD\r\n";
            QFile file(m_dir.filePath(QStringLiteral("%1.vcf").arg(i, 6, 10, QLatin1Char('0'))));
            if (file.open(QIODevice::WriteOnly))
                file.write(card);
        }
        const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        const std::filesystem::path folder = m_dir.path().toStdString();
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
            std::filesystem::last_write_time(entry.path(), anHourAgo, ignored);
        std::filesystem::last_write_time(folder, anHourAgo, ignored);
        // Dating back sets the status-change times to now, and the store looks at those too:
        // the book is handed out once they are older than a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }

    // A PNG of noise compresses to about its raw size.
    static QByteArray twentyKilobytePicture()
    {
        QImage image(82, 82, QImage::Format_RGB888);
        QRandomGenerator random(19);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, random.generate());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }

    static QByteArray folded(const QByteArray& line)
    {
        QByteArray out = line.left(75);
        for (qsizetype at = 75; at < line.size(); at += 74)
            out += "\r\n " + line.mid(at, 74);
        return out;
    }

    QTemporaryDir m_dir;
    qsizetype m_pictureBytes = 0;
};

} // namespace bench
