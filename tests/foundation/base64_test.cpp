/*
 * Checks Base64 encoding and decoding, both through the QString functions and through the plain
 * routines that return raw buffers. Encoding is tested on one line and in lines of 64 characters,
 * decoding on clean, damaged and incomplete text. Longer inputs come from a generated byte
 * pattern, and some tests decode the encoded text again to get the bytes back.
 */
#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Lets unique_ptr release buffers that came from malloc, for which delete would be undefined
// behaviour.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// The pattern starts 11, 48, 85 and wraps at 256. As 37 is odd, every byte value, zero included,
// occurs once in each run of 256.
QByteArray bytesOfLength(qsizetype n)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < n; ++i)
        bytes.append(char((i * 37 + 11) & 0xff));
    return bytes;
}

// RFC 4648, section 10.
TEST(Base64, EncodesTheStandardVectors)
{
    // The lengths 0 to 6 cover each remainder by three: one byte left over gives "==", two give
    // "=", none gives no padding.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(QKFoundation::base64EncodedStringInSingleLine(QByteArray(plain)), QString::fromLatin1(encoded)) << plain;
        EXPECT_EQ(QKFoundation::dataFromBase64String(QString::fromLatin1(encoded)), QByteArray(plain)) << encoded;
    }
}

TEST(Base64, CutsSeparateLinesAfter48Bytes)
{
    // 48 bytes are 16 groups of three, and so 16 * 4 = 64 characters: exactly one full line.
    const QString one = QKFoundation::base64EncodedStringInSeparateLines(bytesOfLength(48));
    EXPECT_EQ(one.size(), 64);
    EXPECT_FALSE(one.contains(u'\r') || one.contains(u'\n'));

    const QString two = QKFoundation::base64EncodedStringInSeparateLines(bytesOfLength(49));
    // The 49th byte opens a second line: 64 characters, a two-character break, and one group of
    // four that ends in "==".
    ASSERT_EQ(two.size(), 64 + 2 + 4);
    EXPECT_EQ(two.mid(64, 2), QStringLiteral("\r\n"));
    EXPECT_TRUE(two.endsWith(QStringLiteral("==")));
    EXPECT_FALSE(two.endsWith(u'\n'));

    const QString three = QKFoundation::base64EncodedStringInSeparateLines(bytesOfLength(96));
    EXPECT_EQ(three.size(), 64 + 2 + 64); // two full lines, no break after the last
    EXPECT_EQ(QKFoundation::base64EncodedStringInSingleLine(bytesOfLength(96)).size(), 128);
}

TEST(Base64, DecodingSkipsJunkAndKeepsWhatAPartialGroupHolds)
{
    // Groups are formed from the valid characters alone. "Zm9vYg==Zm8=" is read as Zm9v, YgZm and
    // 8: the first gives 66 6f 6f, the second 62 06 66, and the single 8 is dropped.
    const std::pair<const char*, QByteArray> cases[] = {
        {"Zm9v\r\nYmFy", "foobar"},
        {" Z m 9 v Y g ", "foob"},
        {"Zm=9v", "foo"},                                      // "=" inside is skipped like any junk
        {"Zm9vYg==Zm8=", QByteArray::fromHex("666f6f620666")}, // padding never ends the text
        {"*Zm9v!", "foo"},
        {"Zm9", "fo"},    // three characters left: two bytes
        {"Zm", "f"},      // two: one byte
        {"Zm9vY", "foo"}, // one: dropped
        {"-_.", ""},      // URL-alphabet characters are junk here
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(QKFoundation::dataFromBase64String(QString::fromLatin1(text)), expected) << text;
}

TEST(Base64, NonAsciiTextDecodesToNothing)
{
    // A character outside ASCII voids the whole text and is not skipped like other junk; "Zm9v"
    // alone would give "foo".
    EXPECT_TRUE(QKFoundation::dataFromBase64String(QStringLiteral("Zm9v\u00e9")).isEmpty());
}

TEST(Base64, SeparateLinesDecodeBackToTheBytes)
{
    // 1000 bytes make 20 full lines and a last one of 40 bytes, so both line breaks and padding
    // are met on the way back.
    const QByteArray bytes = bytesOfLength(1000);
    EXPECT_EQ(QKFoundation::dataFromBase64String(QKFoundation::base64EncodedStringInSeparateLines(bytes)), bytes);
}

TEST(Base64, PlainRoutinesHandOverMallocBuffers)
{
    const QByteArray bytes = bytesOfLength(49);
    std::size_t textLength = 0;
    std::unique_ptr<char, FreeDeleter> text(NewBase64Encode(bytes.constData(), std::size_t(bytes.size()), true, &textLength));
    ASSERT_TRUE(text);
    // 64 + 2 + 4 characters, as for the 49 bytes above. The terminating zero follows the text and
    // is not counted.
    EXPECT_EQ(textLength, 70u);
    EXPECT_EQ(std::strlen(text.get()), textLength);

    std::size_t decodedLength = 0;
    // With -1 as the length, the text is read up to its terminating zero.
    std::unique_ptr<void, FreeDeleter> decoded(NewBase64Decode(text.get(), -1, &decodedLength));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(QByteArray(static_cast<const char*>(decoded.get()), qsizetype(decodedLength)), bytes);

    // An explicit length stops before the zero.
    std::unique_ptr<void, FreeDeleter> prefix(NewBase64Decode("Zm9vYmFy", 4, &decodedLength));
    ASSERT_TRUE(prefix);
    EXPECT_EQ(QByteArray(static_cast<const char*>(prefix.get()), qsizetype(decodedLength)), QByteArray("foo"));

    // Empty input still yields a buffer, holding just the terminating zero, and the caller has to
    // free it as well.
    std::unique_ptr<char, FreeDeleter> empty(NewBase64Encode(nullptr, 0, false, &textLength));
    ASSERT_TRUE(empty);
    EXPECT_EQ(textLength, 0u);
    EXPECT_EQ(empty.get()[0], '\0');
}

} // namespace
