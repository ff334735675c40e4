// The FreeDB lookup: the table of contents read by libcdio from a disc image
// the test makes, the disc id and serial of that layout, the CDDB answers of a
// loopback server, and a local FreeDB copy.

#include "platform/cddb/entry.h"
#include "platform/cddb/freedb.h"
#include "platform/cddb/toc.h"
#include "platform/core/error.h"
#include "tests/platform/cddb/cddbfixtures.h"
#include "tests/support/fakevolumes.h"
#include "tests/support/loopbackhttp.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tarnell;
using namespace tarnell::cddb;
using tarnell::test::LoopbackHttpServer;
using namespace cddbtest;

namespace {

// The defaults give a good HTTP reply, so a CDDB error sits in the body of a 200 answer, and just
// the case that tests the HTTP status passes its own. An empty body serves as a mark in the table
// of failures: no read is expected there.
LoopbackHttpServer::Response answer(const QByteArray& body, int status = 200, const QByteArray& reason = "OK")
{
    LoopbackHttpServer::Response r;
    r.status = status;
    r.reason = reason;
    r.body = body;
    return r;
}

// One loopback server and one lookup aimed at it, made anew for each TEST_F. The order of the
// members matters: the spy is built from the address of lookup, so lookup has to be declared
// before it.
struct Lookup : ::testing::Test {
    LoopbackHttpServer server;
    FreeDB lookup;
    QSignalSpy failed{&lookup, &FreeDB::QueryFailed};
    // The text form that QueryDisc takes: disc id, track count, track starts, lead-out, here
    // "0a000d03 3 0 300 710 975". The starts are without the lead-in of 150 sectors, which the
    // query adds.
    const QString toc = tocText(cddbtest::tocOf(kLayout));

    void SetUp() override
    {
        // Address, client version and server together must yield the paths of kQuery and readPath
        // character for character, since the answers are registered under these. A change here
        // needs the same change in kHello.
        lookup.ServerName = QStringLiteral("127.0.0.1:%1").arg(server.port());
        lookup.EmailAddress = QStringLiteral("joe+tag@example.com");
        lookup.options.clientVersion = QStringLiteral("1.0");
        lookup.options.timeoutMs = 5000;
    }
    // The number of the one QueryFailed raised; 0 for none.
    qint32 failure() const
    {
        // The spy gathers signals over the whole test, so a test that makes several failing
        // queries has to clear it before the next one, or this check fails and the number returned
        // is that of the older failure.
        EXPECT_LE(failed.size(), 1);
        return failed.isEmpty() ? 0 : failed.first().first().toInt();
    }
};

} // namespace

TEST(Toc, ReadByLibcdioFromACueBinImageWithTheKnownIdAndSerial)
{
    QTemporaryDir dir;
    const QString cue = cddbtest::writeDiscImage(dir.path(), kLayout);
    ASSERT_FALSE(cue.isEmpty());
    const std::optional<Toc> toc = readToc(cue);
    ASSERT_TRUE(toc.has_value());
    // Starts are the sums of the lengths before them: 0, 300, 300 + 410 = 710, and the lead-out is
    // 710 + 265 = 975.
    EXPECT_EQ(toc->trackStarts, (QList<qint32>{0, 300, 710}));
    EXPECT_EQ(toc->leadout, 975);
    EXPECT_EQ(discId(*toc), kDiscId);
    EXPECT_EQ(discIdText(discId(*toc)), QStringLiteral("0a000d03"));
    EXPECT_EQ(volumes::serial::toStored(volumes::serial::tocSerial(*toc)), kSerial);
    // The offsets sent to a server include the lead-in: 0 + 150, 300 + 150, 710 + 150. The last
    // value is the lead-out in whole seconds, (975 + 150) / 75 = 15.
    EXPECT_EQ(queryArguments(*toc), QStringList({"0a000d03", "3", "150", "450", "860", "15"}));
    // Lengths are cut to whole seconds, not rounded: 410 / 75 is 5.47 and gives 5, 265 / 75 is
    // 3.53 and gives 3.
    EXPECT_EQ(trackSeconds(*toc, 0), 4);
    EXPECT_EQ(trackSeconds(*toc, 1), 5);
    EXPECT_EQ(trackSeconds(*toc, 2), 3);
    EXPECT_EQ(tocText(*toc), QStringLiteral("0a000d03 3 0 300 710 975"));
    const std::optional<Toc> back = parseTocText(tocText(*toc));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->trackStarts, toc->trackStarts);
    EXPECT_EQ(back->leadout, toc->leadout);

    // Through the drive that holds it: the volumes layer names the image as
    // the drive's device.
    test::FakeVolumes drives;
    drives.addAudioCd(QLatin1Char('E'), *toc, cue);
    drives.addAudioCd(QLatin1Char('F'), 1234); // a disc libcdio cannot read
    drives.addEmptyDrive(QLatin1Char('G'));
    FreeDB lookup;
    EXPECT_EQ(lookup.ReadTOC(QStringLiteral("E")), QStringLiteral("0a000d03 3 0 300 710 975"));
    EXPECT_TRUE(lookup.ReadTOC(QStringLiteral("F")).isEmpty());
    EXPECT_TRUE(lookup.ReadTOC(QStringLiteral("G")).isEmpty());
    // No drive Q was added. An unknown letter, an empty drive and a disc without a readable image
    // all give the same empty text.
    EXPECT_TRUE(lookup.ReadTOC(QStringLiteral("Q")).isEmpty());
}

TEST(Toc, NoTableOfContentsFromWhatIsNoDisc)
{
    QTemporaryDir dir;
    QFile junk(dir.filePath(QStringLiteral("junk.cue")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no cue sheet\n");
    junk.close();
    for (const QString& source : {QString(), dir.filePath(QStringLiteral("missing.cue")), junk.fileName(), dir.path(),
                                  QStringLiteral("/dev/null")})
        EXPECT_FALSE(readToc(source).has_value()) << qPrintable(source);
    // Texts that are no table of contents, or whose id does not fit it.
    for (const char* text : {"", "0a000d03", "0a000d03 3 0 300 975", "0a000d04 3 0 300 710 975", "x 1 0 x",
                             "0a000d03 3 0 710 300 975"})
        EXPECT_FALSE(parseTocText(QString::fromLatin1(text)).has_value()) << text;
}

TEST_F(Lookup, AnExactMatchIsReadAndItsValuesChecked)
{
    // The title in this line is spelt otherwise than in the entry, so the album checked below can
    // only come from the entry that is read afterwards.
    server.serve(kQuery, "200 rock 0a000d03 Ann Artist / Fruehling\r\n");
    server.serve(readPath(QStringLiteral("rock"), QStringLiteral("0a000d03")), readAnswer("rock", "0a000d03"));
    EXPECT_NE(lookup.QueryDisc(toc), 0);
    EXPECT_EQ(failure(), 0);
    // Exactly two requests, in this order: the query, then one read with the category and id that
    // the query returned.
    EXPECT_EQ(server.requested, (QStringList{kQuery, readPath(QStringLiteral("rock"), QStringLiteral("0a000d03"))}));
    EXPECT_EQ(lookup.DiscArtist(), QStringLiteral("Ann Artist"));
    EXPECT_EQ(lookup.DiscAlbum(), QStringLiteral("Frühling & <Songs>"));
    EXPECT_EQ(lookup.DiscYear(), QStringLiteral("1999"));
    EXPECT_EQ(lookup.DiscGenre(), QStringLiteral("Chamber Pop"));
    // The two characters \n in an EXTD value become a line break of CR and LF.
    EXPECT_EQ(lookup.DiscExtendedText(), QStringLiteral("Recorded live.\r\nSecond line."));
    ASSERT_EQ(lookup.TrackCount(), 3);
    EXPECT_EQ(lookup.TrackName(1), QStringLiteral("Intro"));
    // Two TTITLE1 lines make one title. They are joined with nothing between, so the space after
    // the comma must survive from the end of the first line.
    EXPECT_EQ(lookup.TrackName(2), QStringLiteral("Long Middle Part, continued"));
    // TTITLE counts from 0 and TrackName from 1, so this is TTITLE2. Its \t becomes a space, as a
    // title is a single line of plain text, unlike the extended text, which keeps tabs.
    EXPECT_EQ(lookup.TrackName(3), QStringLiteral("Outro End"));
    EXPECT_EQ(lookup.TrackName(4), QString());
    EXPECT_EQ(lookup.TrackLength(2), 5);
    EXPECT_EQ(FreeDB::FormatTrackTime(lookup.TrackLength(1)), QStringLiteral("0:04"));
    // Minutes run on past 59, with no hours: 3661 = 61 * 60 + 1.
    EXPECT_EQ(FreeDB::FormatTrackTime(3661), QStringLiteral("61:01"));
}

TEST_F(Lookup, AmongSeveralMatchesTheDiscsOwnIdWinsElseTheFirst)
{
    // The disc's own id stands second on purpose: taking the first line would read the jazz entry.
    server.serve(kQuery, "211 Found inexact matches, list follows (until terminating `.')\r\n"
                         "jazz 0b000d03 Someone / Else\r\n"
                         "rock 0a000d03 Ann Artist / Fruehling\r\n"
                         ".\r\n");
    server.serve(readPath(QStringLiteral("rock"), QStringLiteral("0a000d03")), readAnswer("rock", "0a000d03"));
    EXPECT_NE(lookup.QueryDisc(toc), 0);
    EXPECT_EQ(failure(), 0);
    EXPECT_EQ(lookup.DiscArtist(), QStringLiteral("Ann Artist"));

    // Close matches only: the first is read, its entry naming its own id.
    LoopbackHttpServer other;
    // A full address whose path is just "/" gets the standard CGI path, so the same kQuery is
    // expected as with a bare host and port.
    lookup.ServerName = QStringLiteral("http://127.0.0.1:%1/").arg(other.port());
    other.serve(kQuery, "210 Found exact matches, list follows (until terminating `.')\r\n"
                        "misc 0c000d03 First / One\r\n"
                        "rock 0d000d03 Second / One\r\n"
                        ".\r\n");
    QByteArray entry = kEntry;
    // DISCID may list several ids. The entry is accepted because the id asked for, 0c000d03, is
    // among them, though it is not the first and not the id of the disc.
    entry.replace("DISCID=0a000d03", "DISCID=0b000000,0c000d03");
    entry.replace("DGENRE=Chamber Pop\n", "");
    other.serve(readPath(QStringLiteral("misc"), QStringLiteral("0c000d03")), readAnswer("misc", "0c000d03", entry));
    EXPECT_NE(lookup.QueryDisc(toc), 0);
    EXPECT_EQ(failure(), 0);
    EXPECT_EQ(other.requested.value(1), readPath(QStringLiteral("misc"), QStringLiteral("0c000d03")));
    // The lookup before this one found "Chamber Pop", so the empty value also shows that nothing
    // of the former disc remains and that the category misc does not stand in for the genre.
    EXPECT_EQ(lookup.DiscGenre(), QString()) << "no genre in the entry";
}

TEST_F(Lookup, NoMatchIsNoFailure)
{
    server.serve(kQuery, "202 No match for disc ID 0a000d03.\r\n");
    // The return value is 0 for a failure as well; what tells the two apart is whether QueryFailed
    // was raised.
    EXPECT_EQ(lookup.QueryDisc(toc), 0);
    EXPECT_EQ(failure(), 0);
    EXPECT_EQ(lookup.TrackCount(), 0) << "nothing was found before";
}

TEST_F(Lookup, FailuresAreToldWithTheirNumbers)
{
    // Each case gives the answer to the query, the answer to the read that follows, if one is
    // expected, and the number QueryFailed must carry. Size is judged before form: the huge answer
    // is one overlong line too, yet counts as too large, while 5000 characters are merely
    // malformed. An id is checked twice, in the status line of the read and in the DISCID of the
    // entry. TTITLE99 would be track 100. The NUL case passes its length of 23, as the text would
    // otherwise end at the NUL.
    const struct {
        const char* what;
        LoopbackHttpServer::Response query;
        LoopbackHttpServer::Response read;
        qint32 expected;
    } cases[] = {
        {"an HTTP error status", answer("oops", 500, "Internal Server Error"), answer({}), kServerError},
        {"a CDDB error status", answer("409 No handshake\r\n"), answer({}), kServerError},
        {"a malformed answer", answer("<html>Welcome</html>\r\n"), answer({}), kMalformed},
        {"a list without its end", answer("211 close\r\nrock 0a000d03 A / B\r\n"), answer({}), kMalformed},
        {"a category that is no name", answer("200 ../etc 0a000d03 A / B\r\n"), answer({}), kMalformed},
        {"a NUL byte", answer(QByteArray("200 rock 0a000d03 A\0B\r\n", 23)), answer({}), kMalformed},
        {"a huge answer", answer("200 rock 0a000d03 " + QByteArray(300 * 1024, 'x')), answer({}), kTooLarge},
        {"a line too long", answer("200 rock 0a000d03 " + QByteArray(5000, 'x') + "\r\n"), answer({}), kMalformed},
        {"a read for another disc", answer("200 rock 0a000d03 A / B\r\n"), answer(readAnswer("rock", "0e000d03")),
         kWrongDisc},
        {"an entry for another disc", answer("200 rock 0a000d03 A / B\r\n"),
         answer(readAnswer("rock", "0a000d03", QByteArray(kEntry).replace("DISCID=0a000d03", "DISCID=0e000d03"))),
         kWrongDisc},
        {"an entry without its end", answer("200 rock 0a000d03 A / B\r\n"),
         answer("210 rock 0a000d03 follows\r\n" + kEntry), kMalformed},
        {"a track number beyond 99", answer("200 rock 0a000d03 A / B\r\n"),
         answer(readAnswer("rock", "0a000d03", kEntry + "TTITLE99=x\n")), kMalformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer s;
        lookup.ServerName = QStringLiteral("127.0.0.1:%1").arg(s.port());
        s.serve(kQuery, c.query);
        if (!c.read.body.isEmpty())
            s.serve(readPath(QStringLiteral("rock"), QStringLiteral("0a000d03")), c.read);
        // The lookup and its spy are shared by all cases, so the failure of the case before has to
        // go first.
        failed.clear();
        EXPECT_EQ(lookup.QueryDisc(toc), 0);
        EXPECT_EQ(failure(), c.expected);
        // Holds even where the bad entry had good titles before its fault: a failed read leaves no
        // part of the entry behind.
        EXPECT_EQ(lookup.TrackCount(), 0);
    }
}

TEST_F(Lookup, ASlowServerTimesOutAndCancelStopsAtOnce)
{
    LoopbackHttpServer::Response silent;
    silent.silent = true;
    server.serve(kQuery, silent);
    lookup.options.timeoutMs = 300;
    EXPECT_EQ(lookup.QueryDisc(toc), 0);
    EXPECT_EQ(failure(), kTimedOut);
    EXPECT_FALSE(lookup.WasCancelled());

    // Cancel while the server keeps silent: no failure is told.
    failed.clear();
    // Ten minutes, so that the timeout cannot be what ends the query; if Cancel did not work, the
    // test would hang instead of passing.
    lookup.options.timeoutMs = 600000;
    // The timer runs Cancel from the event loop once the request handler has returned, while
    // QueryDisc is still waiting. This relies on QueryDisc running an event loop as it waits.
    server.onRequest = [&](const QString&) { QTimer::singleShot(0, &lookup, [&] { lookup.Cancel(); }); };
    EXPECT_EQ(lookup.QueryDisc(toc), 0);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_TRUE(lookup.WasCancelled());
    EXPECT_FALSE(lookup.IsQuerying());
}

TEST_F(Lookup, ServerAddressesAndValuesThatCannotChangeTheRequest)
{
    EXPECT_EQ(FreeDB::serverAddress(QStringLiteral("gnudb.gnudb.org"))->toString(),
              QStringLiteral("http://gnudb.gnudb.org/~cddb/cddb.cgi"));
    EXPECT_EQ(FreeDB::serverAddress(QStringLiteral("https://example.org/cgi/cddb"))->toString(),
              QStringLiteral("https://example.org/cgi/cddb"));
    // A bare name may carry a port but no path, user or query; a path needs the scheme written
    // out, as in the https address above.
    for (const char* bad : {"", "   ", "ftp://example.org", "example.org/path", "user@example.org", "a b",
                            "example.org?x=1", "https://"})
        EXPECT_FALSE(FreeDB::serverAddress(QString::fromLatin1(bad)).has_value()) << bad;

    lookup.ServerName = QStringLiteral("example.org/x");
    EXPECT_EQ(lookup.QueryDisc(toc), 0);
    EXPECT_EQ(failure(), kBadServer);

    // An address whose parts would be delimiters is sent encoded.
    failed.clear();
    lookup.ServerName = QStringLiteral("127.0.0.1:%1").arg(server.port());
    lookup.EmailAddress = QStringLiteral("a&cmd=x y@ex.org");
    // No answer is registered for this request, so the lookup finds nothing; what counts is the
    // path that was sent. The @ turns into the + between user and host, while &, = and the space
    // inside the user part are encoded and cannot start a parameter.
    EXPECT_EQ(lookup.QueryDisc(toc), 0);
    EXPECT_EQ(server.requested.value(0),
              QStringLiteral("/~cddb/cddb.cgi?cmd=cddb+query+0a000d03+3+150+450+860+15"
                             "&hello=a%26cmd%3Dx%20y+ex.org+Tarnell+1.0&proto=6"));

    // Nothing listens: the server cannot be reached.
    failed.clear();
    quint16 port = 0;
    {
        // Takes a port the system had free and gives it up at the end of the block, which leaves a
        // loopback port with no listener.
        LoopbackHttpServer gone;
        port = gone.port();
    }
    lookup.ServerName = QStringLiteral("127.0.0.1:%1").arg(port);
    EXPECT_EQ(lookup.QueryDisc(toc), 0);
    EXPECT_EQ(failure(), kUnreachable);
}

TEST(Entries, ValuesAreUnescapedAndCleaned)
{
    const DiscEntry e = parseEntry(
        answerLines("DISCID=0a000d03, 0B000D04\r\nDTITLE=Just One Title\r\nTTITLE2=Third\x01 \\\\ back\r\n"
                    "EXTD=a\\n\r\nEXTD=b\\tc\\x\r\n"),
        QStringLiteral("misc"), QStringLiteral("0a000d03"));
    // Ids are trimmed and put in lower case, so they can be compared as text.
    EXPECT_EQ(e.discIds, (QStringList{"0a000d03", "0b000d04"}));
    EXPECT_EQ(e.artist, QStringLiteral("Just One Title")) << "no \" / \": artist and album are the title";
    EXPECT_EQ(e.album, QStringLiteral("Just One Title"));
    // Titles missing below the highest number are filled with empty ones, which keeps each title
    // at its track's index. The control character becomes a space, which with the space after it
    // makes two, and the doubled backslash becomes one.
    EXPECT_EQ(e.titles, (QStringList{"", "", "Third  \\ back"}));
    // The lines are joined first and then unescaped. An unknown escape such as \x stays as it was
    // written.
    EXPECT_EQ(e.extended, QStringLiteral("a\r\nb\tc\\x"));
    // Windows-1252 where the bytes are no UTF-8.
    EXPECT_EQ(parseEntry(answerLines("DISCID=0a000d03\nDTITLE=Bj\xF6rk / Post\n"), QString(), QStringLiteral("0a000d03"))
                  .artist,
              QStringLiteral("Björk"));
    // In turn: no id, no title, an id that is not hexadecimal, and a line without "=".
    for (const char* bad : {"DTITLE=x\n", "DISCID=0a000d03\n", "DISCID=xyz\nDTITLE=x\n", "DISCID=0a000d03\nDTITLE=x\njunk\n"}) {
        try {
            parseEntry(answerLines(bad), QString(), QStringLiteral("0a000d03"));
            // Reached only if parseEntry did not throw.
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), kMalformed) << bad;
        }
    }
}

TEST(LocalCopy, AFolderOfCategoryAndDiscIdFiles)
{
    QTemporaryDir dir;
    // Writes one file, making its category folder first. The file is closed as the lambda returns,
    // so its bytes are on disk before the next lookup. A failed ASSERT leaves only the lambda, not
    // the test.
    const auto put = [&](const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(dir.filePath(relative)).path());
        QFile f(dir.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    FreeDB lookup;
    QSignalSpy failed(&lookup, &FreeDB::QueryFailed);
    lookup.UseLocalDB = true;
    lookup.LocalDBPath = dir.path();
    // A name under .invalid never resolves, so if the lookup turned to the server it would raise a
    // failure that the checks of the spy catch.
    lookup.ServerName = QStringLiteral("never.asked.invalid");
    const QString toc = tocText(cddbtest::tocOf(kLayout));

    EXPECT_EQ(lookup.QueryDisc(toc), 0) << "an empty copy";
    put(QStringLiteral("blues/0a000d03"), "garbage without values");
    put(QStringLiteral("rock/0a000d03"), kEntry);
    put(QStringLiteral("soundtrack/0a000d03"), QByteArray(kEntry).replace("Ann Artist", "Later One"));
    EXPECT_NE(lookup.QueryDisc(toc), 0);
    // The spy has not been cleared since the start, so this also covers the query of the empty
    // copy.
    EXPECT_TRUE(failed.isEmpty()) << "a bad file is passed over when a later category has a good one";
    EXPECT_EQ(lookup.DiscArtist(), QStringLiteral("Ann Artist"));
    EXPECT_EQ(lookup.TrackName(2), QStringLiteral("Long Middle Part, continued"));

    // Only bad files: the first failure is told.
    QDir(dir.filePath(QStringLiteral("rock"))).removeRecursively();
    QDir(dir.filePath(QStringLiteral("soundtrack"))).removeRecursively();
    put(QStringLiteral("jazz/0a000d03"), QByteArray(300 * 1024, 'x'));
    EXPECT_EQ(lookup.QueryDisc(toc), 0);
    ASSERT_EQ(failed.size(), 1);
    // Two bad files are left: blues is malformed and jazz too large. The number is that of blues,
    // so later failures do not replace the first.
    EXPECT_EQ(failed[0][0].toInt(), kMalformed);

    // A folder that is not there finds nothing, and tells nothing.
    failed.clear();
    lookup.LocalDBPath = dir.filePath(QStringLiteral("missing"));
    EXPECT_EQ(lookup.QueryDisc(toc), 0);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(lookup.DiscArtist(), QStringLiteral("Ann Artist")) << "the last found disc stays";

    // An entry beyond the size limit.
    QDir(dir.filePath(QStringLiteral("blues"))).removeRecursively();
    lookup.LocalDBPath = dir.path();
    EXPECT_EQ(lookup.QueryDisc(toc), 0);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toInt(), kTooLarge);
}
