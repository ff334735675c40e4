/*
 * Feeds literal byte strings to the low-level decoding helpers and compares the results: integers,
 * text, frame-header checks, removal of unsynchronisation and zlib inflation with a size limit.
 * Literals that contain a NUL are passed with an explicit length, because a QByteArray made from a
 * plain C string stops at the first NUL. The tests are independent of each other, but the inflate
 * test carries one budget object from call to call, so its order matters.
 */
#include "mp3tags/helperfunctions.h"
#include "tests/mp3tags/tagbytes.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace Tagwell;
using namespace Tagwell::HelperFunctions;
using tagbytes::headerWord;

TEST(HelperFunctions, BigEndianAndSynchsafeIntegers)
{
    const QByteArray b("\x00\x00\x01\x00", 4);
    EXPECT_EQ(BytesToLong(b, 0, 4), 256);
    EXPECT_EQ(BytesToLong(b, 0, 0), 0);
    // The range 2 + 4 = 6 runs past the four bytes, so nothing is read, not even the two bytes
    // that exist.
    EXPECT_EQ(BytesToLong(b, 2, 4), 0) << "a range past the array gives 0";
    EXPECT_EQ(BytesToLong(b, 2, 2), 256);
    EXPECT_EQ(BytesToLong(QByteArray("\xFF\xFF\xFF\xFE", 4), 0, 4), -2) << "bit 31 makes it negative";
    // Five bytes shift the leading 7F out of the 32-bit result, which leaves 00 00 00 05.
    EXPECT_EQ(BytesToLong(QByteArray("\x7F\x00\x00\x00\x05", 5), 0, 5), 5) << "only the low 32 bits are kept";

    // Each byte carries seven bits: 2 * 128 + 1 = 257.
    EXPECT_EQ(SynchsafeToLong(QByteArray("\x00\x00\x02\x01", 4)), 257);
    // The result is 1 * 128 + 255 = 383, so the bytes are added. Combining them with OR would give
    // 255.
    EXPECT_EQ(SynchsafeToLong(QByteArray("\x00\x00\x01\xFF", 4)), 383) << "bit 7 is not masked";
    EXPECT_EQ(SynchsafeToLong(QByteArray("\x7F\x7F\x7F\x7F", 4)), (1 << 28) - 1);
    EXPECT_EQ(SynchsafeToLong(QByteArray()), 0);
}

TEST(HelperFunctions, BytesAsTextAndCuttingAtNul)
{
    const QByteArray b("ID3\x80", 4);
    EXPECT_EQ(BytesToString(b, 0, 3), QStringLiteral("ID3"));
    EXPECT_EQ(BytesToString(b, 1, 0), QString::fromUtf8("D3€")) << "count 0 runs to the end, in Windows-1252";
    EXPECT_EQ(BytesToString(b, 2, 4), QString());
    EXPECT_EQ(BytesToString(b, 4, 0), QString());

    EXPECT_EQ(TrimNull(QStringLiteral("abc")), QStringLiteral("abc"));
    // The explicit length of 4 keeps the NUL inside the QString, so it is TrimNull that cuts
    // there.
    EXPECT_EQ(TrimNull(QString::fromUtf16(u"ab\0c", 4)), QStringLiteral("ab"));
    EXPECT_EQ(TrimNull(QString::fromUtf16(u"\0abc", 4)), QString());
}

TEST(HelperFunctions, FrameHeaderTest)
{
    // The first four headerWord arguments are the raw version, layer, bit-rate index and
    // sample-rate index, and the last one is the emphasis. The invalid words differ from a valid
    // header in one field, so each shows a single check at work.
    struct Case { quint32 word; bool valid; const char* what; };
    const Case cases[] = {
        {0xFFFB9064, true, "MPEG 1 Layer III 128 kbit/s"},
        {headerWord(0, 1, 5, 0), true, "MPEG 2.5"},
        {headerWord(2, 3, 14, 2, 3), true, "MPEG 2 Layer I"},
        {0xFFFB9064 & ~(1u << 21), false, "a sync bit missing"},
        {headerWord(1, 1, 9, 0), false, "reserved version"},
        {headerWord(3, 0, 9, 0), false, "reserved layer"},
        {headerWord(3, 1, 0, 0), false, "free-format bit rate"},
        {headerWord(3, 1, 15, 0), false, "bit-rate index 15"},
        {headerWord(3, 1, 9, 3), false, "reserved sample rate"},
        {headerWord(3, 1, 9, 0, 1, 1, 2), false, "reserved emphasis"},
        {headerWord(3, 1, 9, 0, 1, 1, 1), true, "emphasis 50/15"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidFrameHeader(qint32(c.word)), c.valid) << c.what;
}

TEST(HelperFunctions, RemoveUnsyncLooksAtTheInput)
{
    const auto undo = [](const char* bytes, int n) { return RemoveUnsync(QByteArray(bytes, n)); };
    // The second 00 follows a 00 in the input and stays, although it stands behind FF in the
    // output. A pass that looked at its own output would drop it too.
    EXPECT_EQ(undo("\xFF\x00\x00", 3), QByteArray("\xFF\x00", 2));
    EXPECT_EQ(undo("\xFF\x00\xE0", 3), QByteArray("\xFF\xE0", 2));
    EXPECT_EQ(undo("\x00\xFF\xFF\x00\x41", 5), QByteArray("\x00\xFF\xFF\x41", 4));
    EXPECT_EQ(undo("\xFF", 1), QByteArray("\xFF", 1));
    EXPECT_EQ(undo("", 0), QByteArray());
}

TEST(HelperFunctions, Utf16FollowsTheLastByteOrderMark)
{
    const auto text = [](const char* bytes, int n) { return DecodeUnicode(QByteArray(bytes, n)); };
    EXPECT_EQ(text("\xFE\xFF\x00\x41\x00\x42", 6), QStringLiteral("AB"));
    EXPECT_EQ(text("\xFF\xFE\x41\x00\x42\x00", 6), QStringLiteral("AB"));
    EXPECT_EQ(text("\x41\x00\x42\x00", 4), QStringLiteral("AB")) << "little-endian before any mark";
    EXPECT_EQ(text("\x41\x00\x42", 3), QStringLiteral("A")) << "an odd last byte is dropped";
    // The marks themselves give no characters; FE FF only turns the byte order round for what
    // follows.
    EXPECT_EQ(text("\xFF\xFE\x41\x00\xFE\xFF\x00\x42", 8), QStringLiteral("AB")) << "a mark anywhere switches";
    EXPECT_EQ(text("\xFF\xFE\x41\x00\x00\x00\x42\x00", 8), QString::fromUtf16(u"A\0B", 3)) << "NUL stays";
    // The units are D83D and DE00, which together make one character outside the 16-bit range.
    EXPECT_EQ(text("\xFF\xFE\x3D\xD8\x00\xDE", 6), QString::fromUtf8("😀")) << "surrogate pairs";
    EXPECT_EQ(text("", 0), QString());
}

TEST(HelperFunctions, SingleByteTextInTheChosenCodePage)
{
    EXPECT_EQ(DecodeAnsi("\x80\xE9", QString()), QString::fromUtf8("€é"));
    // An unknown name falls back to Windows-1252, where 80 is the euro sign, and does not fail.
    EXPECT_EQ(DecodeAnsi("\x80\xE9", QStringLiteral("no-such-codepage")), QString::fromUtf8("€é"));
    EXPECT_EQ(DecodeAnsi("\xC0\xE1", QStringLiteral("windows-1251")), QString::fromUtf8("Аб"));
    EXPECT_EQ(DecodeAnsi("\xA3", QStringLiteral("ISO-8859-2")), QString::fromUtf8("Ł"));
}

TEST(HelperFunctions, InflateNeverTrustsTheDeclaredSize)
{
    const QByteArray plain(100000, 'x');
    QByteArray packed(qsizetype(compressBound(uLong(plain.size()))), '\0');
    uLongf packedLength = uLongf(packed.size());
    // On entry packedLength must hold the buffer's capacity; compress replaces it with the real
    // length, to which the buffer is then cut.
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                       reinterpret_cast<const Bytef*>(plain.constData()), uLong(plain.size())), Z_OK);
    packed.truncate(qsizetype(packedLength));

    detail::InflateBudget budget;
    EXPECT_EQ(Inflate(packed, plain.size(), budget).value_or(QByteArray()), plain);
    // The budget is charged with the 100000 bytes that came out.
    EXPECT_EQ(budget.remaining, detail::InflateBudget::kPerTag - plain.size());

    // A declared size of 2 GiB gets a buffer of what deflate can give, and the
    // result is the real data.
    EXPECT_EQ(Inflate(packed, 0x7FFFFFFF, budget).value_or(QByteArray()), plain);

    EXPECT_FALSE(Inflate(packed, plain.size() - 1, budget)) << "too small a size fails";
    // A declared size of 0 is a failure and not an empty result.
    EXPECT_FALSE(Inflate(packed, 0, budget));
    EXPECT_FALSE(Inflate(QByteArray("not zlib data"), 100, budget));

    // This repeats the first, successful call with one byte less in the budget, so only the budget
    // can make it fail.
    budget.remaining = plain.size() - 1;
    EXPECT_FALSE(Inflate(packed, plain.size(), budget)) << "the tag's budget is spent";
}
