#include "platform/core/storedpath.h"

#include <gtest/gtest.h>

using namespace tarnell;

namespace {
const QString kStandIn(QChar(storedpath::kBackslashStandIn));

// Returns a string because a code point beyond U+FFFF takes two UTF-16 units and does not fit in
// one QChar.
QString tag(char32_t byte)
{
    return QStringView(QChar::fromUcs4(storedpath::kByteTag + byte)).toString();
}
}

TEST(StoredPath, NamesFromTheFileSystem)
{
    EXPECT_EQ(storedpath::nameFromNative("plain.txt"), QStringLiteral("plain.txt"));
    EXPECT_EQ(storedpath::nameFromNative("caf\xC3\xA9.txt"), QStringLiteral("café.txt"));
    EXPECT_EQ(storedpath::nameFromNative("caf\xE9 \x80.txt"),
              QString::fromUtf8("café") + tag(0xE9) + QStringLiteral(" ") + QString::fromUtf8("€") + tag(0x80)
                  + QStringLiteral(".txt"))
        << "bytes that are no UTF-8 read as Windows-1252, each with its tag";
    // On this side a backslash is an ordinary character of a name. Left as it is, it would read as
    // a folder separator once stored.
    EXPECT_EQ(storedpath::nameFromNative("a\\b\\"), QStringLiteral("a") + kStandIn + QStringLiteral("b") + kStandIn);
    EXPECT_EQ(storedpath::nameFromNative("\xE9\\"), QString::fromUtf8("é") + tag(0xE9) + kStandIn);
}

TEST(StoredPath, EveryNameComesBackAsItsBytes)
{
    // Each name of the file system, stored and mapped back for opening, is
    // the very bytes it was; the stored text reads as the name was meant.
    const struct {
        // Covers bytes that are valid, cut short, overlong or out of range. The last two rows are
        // well-formed UTF-8 and are still read byte by byte: a name that already holds such a
        // special character must not be mistaken for one the mapping put there.
        QByteArray bytes;
        QString shown; // the stored text without its tags
    } cases[] = {
        {"plain.txt", QStringLiteral("plain.txt")},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5.mp3", QString::fromUtf8("café € 🎵.mp3")},
        {"caf\xE9.jpg", QString::fromUtf8("café.jpg")},                    // Latin-1
        {"M\xC3\xBCller caf\xE9", QString::fromUtf8("Müller café")},      // UTF-8 and Latin-1 in one name
        {"\x81\x8D\x8F\x90\x9D", QString(5, QChar::ReplacementCharacter)}, // no character in Windows-1252
        {"cut \xE2\x82", QString::fromUtf8("cut â‚")},                    // a sequence that ends too early
        {"long \xC0\xAF", QString::fromUtf8("long À¯")},                  // an overlong "/"
        {"half \xED\xA0\x80", QString::fromUtf8("half í\u00A0€")},      // an encoded surrogate
        {"big \xF4\x90\x80\x80", QString::fromUtf8("big ô") + QChar::ReplacementCharacter + QString::fromUtf8("€€")},
        {"a\\b", QStringLiteral("a") + kStandIn + QStringLiteral("b")},
        {"stand-in \xEF\x81\x9C", QString::fromUtf8("stand-in ï") + QChar::ReplacementCharacter + QString::fromUtf8("œ")},
        {"tag \xF3\xA0\x83\xA9", QString::fromUtf8("tag ó\u00A0ƒ©")},
    };
    for (const auto& c : cases) {
        const QString stored = storedpath::nameFromNative(c.bytes);
        QString shown = stored;
        // Takes out the tags of the 128 possible high bytes, so that what remains is the text a
        // reader sees.
        for (char32_t b = 0x80; b <= 0xFF; ++b)
            shown.remove(tag(b));
        EXPECT_EQ(shown, c.shown) << c.bytes.toHex().toStdString();
        EXPECT_EQ(storedpath::encodeName(storedpath::toNative(stored)), c.bytes) << c.bytes.toHex().toStdString();
        const QString path = QStringLiteral("\\folder\\") + stored;
        EXPECT_EQ(storedpath::encodeName(storedpath::toNative(path)), "/folder/" + c.bytes)
            << c.bytes.toHex().toStdString();
    }
    // A tag that lost its character (a text edited by hand) still gives its byte.
    EXPECT_EQ(storedpath::encodeName(tag(0xE9) + QStringLiteral("/x")), QByteArray("\xE9/x"));
}

TEST(StoredPath, PathsRoundTripWithBackslashesInsideNames)
{
    struct Case { QString native; QString stored; };
    const Case cases[] = {
        {QStringLiteral("/"), QStringLiteral("\\")},
        {QStringLiteral("/Photos/2001/"), QStringLiteral("\\Photos\\2001\\")},
        {QStringLiteral("/a\\b/c\\"), QStringLiteral("\\a") + kStandIn + QStringLiteral("b\\c") + kStandIn},
        {QStringLiteral("x.txt"), QStringLiteral("x.txt")},
        {QString(), QString()},
    };
    // Both directions are checked with the same pairs. A separator at the end stays one, a
    // relative name stays relative, and the empty path stays empty.
    for (const Case& c : cases) {
        EXPECT_EQ(storedpath::toStored(c.native), c.stored) << c.native.toStdString();
        EXPECT_EQ(storedpath::toNative(c.stored), c.native) << c.native.toStdString();
    }
}

TEST(StoredPath, StoredPathsNeverLeadAboveTheirStart)
{
    // A ".." removes the component before it and is dropped where none is left. In the first case
    // the first ".." removes "a", the second finds nothing, and "/etc/passwd" below the start
    // remains. "..\x" stays relative as "x".
    const std::pair<const char*, const char*> cases[] = {
        {"\\a\\..\\..\\etc\\passwd", "/etc/passwd"},
        {"\\..\\", "/"},
        {"..\\x", "x"},
        {"\\.\\a\\.\\b\\", "/a/b/"},
        {"\\a\\b\\..\\", "/a/"},
        {"\\a..b\\...\\", "/a..b/.../"}, // names made of dots are names
    };
    for (const auto& [stored, native] : cases)
        EXPECT_EQ(storedpath::toNative(QString::fromLatin1(stored)), QLatin1String(native)) << stored;
}
