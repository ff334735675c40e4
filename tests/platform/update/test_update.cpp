/*
 * Checks an update check from its parts up to the whole: comparing version numbers, parsing the
 * description text, vetting addresses, and then the network component against a server on the
 * loopback interface. Parser and address checks report failure by throwing an error with a number,
 * while the component reports it through its Error signal. In the component tests a server is
 * given its answers first, the signals are connected next, and CheckUpdate is called last, because
 * it returns only after its one event has been delivered. The server's list of requested paths
 * shows what was really asked for, and also that nothing was asked when the address or the network
 * ruled it out.
 */
#include "platform/core/error.h"
#include "platform/update/autoupdate.h"
#include "platform/update/description.h"
#include "platform/update/version.h"
#include "tests/support/loopbackhttp.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace tarnell::update;
using tarnell::test::LoopbackHttpServer;

namespace {

std::optional<Version> v(const char* text) { return Version::parse(QString::fromLatin1(text)); }

// Builds a well-formed description, so a test that serves it can fail only through the version or
// file address it passes in, or through the way it is served.
QByteArray description(const QString& version, const QString& file)
{
    return (QStringLiteral("Tarnell-Update: 1\nVersion: ") + version + QStringLiteral("\nFile: ") + file
            + QStringLiteral("\nSize: 14.2 MB\nDate: 2026-03-01\n\nFaster scans.\nFewer crashes.\n"))
        .toUtf8();
}

// Returns 0 for a description that parses, otherwise the error's number, so good and bad inputs
// can be compared in one way.
qint32 malformedOrOk(const QByteArray& bytes)
{
    try {
        parseDescription(bytes);
        return 0;
    } catch (const tarnell::Error& e) {
        return e.number();
    }
}

} // namespace

TEST(UpdateVersion, ComparesPartByPartNotBySums)
{
    // Several pairs are chosen so that adding up the parts would give the wrong answer: 2.0.0 sums
    // to 2 and 1.9.0 to 10, yet 2.0.0 is newer.
    const struct {
        Version own, offered;
        bool newer;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 4}, true},
        {{1, 2, 3}, {1, 2, 3}, false},
        {{1, 9, 0}, {2, 0, 0}, true},  // sums 10 and 2
        {{2, 0, 0}, {1, 0, 5}, false}, // sums 2 and 6
        {{1, 2, 3}, {1, 10, 0}, true},
        {{1, 10, 0}, {1, 9, 99}, false},
        {{0, 0, 0}, {0, 0, 2147483647}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.offered > c.own, c.newer) << c.offered.text().toStdString() << " vs " << c.own.text().toStdString();
        // With no dismissed version, the verdict must follow the comparison alone, and an equal
        // version counts as not newer.
        EXPECT_EQ(judge(c.offered, c.own, QString()), c.newer ? Offer::Newer : Offer::NotNewer);
    }
}

TEST(UpdateVersion, TextFormsReadBackAndRunTogetherDigitsNameNoVersion)
{
    EXPECT_EQ((Version{3, 10, 7}).text(), QStringLiteral("3.10.7"));
    EXPECT_EQ((Version{2, 1, 35}).display(), QStringLiteral("2.1 build 35"));
    EXPECT_EQ(v("3.10.7"), (Version{3, 10, 7}));
    EXPECT_EQ(v("0.0.2147483647"), (Version{0, 0, 2147483647}));
    // Exactly three parts made of digits are accepted, with no sign or blank around them;
    // 2147483648 is one above the largest 32-bit value and must be refused, not wrapped.
    for (const char* bad : {"", "1123", "1.2", "1.2.3.4", "1..3", "1.2.x", "-1.2.3", "+1.2.3", " 1.2.3", "1.2.3 ",
                            "1.2.2147483648", "1.2.99999999999", "１.2.3"})
        EXPECT_EQ(v(bad), std::nullopt) << bad;
}

TEST(UpdateVersion, OnlyTheDismissedVersionItselfIsPassedOver)
{
    const Version own{1, 2, 3};
    EXPECT_EQ(judge({1, 2, 4}, own, QStringLiteral("1.2.4")), Offer::Dismissed);
    EXPECT_EQ(judge({1, 2, 3}, own, QStringLiteral("1.2.3")), Offer::Dismissed) << "dismissed comes before not newer";
    // Dismissing 1.2.4 does not silence 1.2.5: the dismissed text is matched for equality and is
    // no lower limit.
    EXPECT_EQ(judge({1, 2, 5}, own, QStringLiteral("1.2.4")), Offer::Newer);
    // Run together both were "1123": ignoring one must not hide the other.
    EXPECT_EQ(judge({11, 2, 3}, own, QStringLiteral("1.12.3")), Offer::Newer);
    EXPECT_EQ(judge({1, 12, 3}, own, QStringLiteral("11.2.3")), Offer::Newer);
    // A run-together value left by an older program names no version for sure.
    EXPECT_EQ(judge({1, 12, 3}, own, QStringLiteral("1123")), Offer::Newer);
    // Dismissed text that names no version is ignored and raises no error, so the offer goes
    // through.
    EXPECT_EQ(judge({1, 2, 4}, own, QStringLiteral("garbage")), Offer::Newer);
}

TEST(UpdateDescription, ReadsEveryValue)
{
    // The text starts with a UTF-8 byte order mark, uses CRLF line ends, mixes the case of names
    // and holds an unknown Signed-By line; none of these may stop the parser.
    const UpdateDescription d = parseDescription(
        "\xEF\xBB\xBFTarnell-Update: 1\r\nversion:  1.2.4 \r\nFILE: https://u.example/f/tarnell-1.2.4.tar.xz\r\n"
        "Size: 14.2 MB\r\nDate: 2026-03-01\r\nSigned-By: someone later\r\n\r\n"
        "What's new:\r\n\r\n- Faster sc\xC3\xA4ns\r\n\r\n\r\n");
    EXPECT_EQ(d.version, (Version{1, 2, 4}));
    EXPECT_EQ(d.fileUrl, QStringLiteral("https://u.example/f/tarnell-1.2.4.tar.xz"));
    EXPECT_EQ(d.size, QStringLiteral("14.2 MB"));
    EXPECT_EQ(d.date, QStringLiteral("2026-03-01"));
    // The first blank line ends the header. Within the notes blank lines are kept, CRLF becomes a
    // line feed and the empty lines at the end are dropped.
    EXPECT_EQ(d.whatsNew, QStringLiteral("What's new:\n\n- Faster sc\u00e4ns"));

    // Size, date and notes may be left out.
    const UpdateDescription bare = parseDescription("Tarnell-Update: 1\nVersion: 0.0.1\nFile: https://u.example/x");
    // The last header line has no line feed after it and must still be read.
    EXPECT_EQ(bare.version, (Version{0, 0, 1}));
    EXPECT_TRUE(bare.size.isEmpty());
    EXPECT_TRUE(bare.whatsNew.isEmpty());
}

TEST(UpdateDescription, AnythingElseIsMalformed)
{
    const QByteArray ok = "Tarnell-Update: 1\nVersion: 1.2.4\nFile: https://u.example/x\n";
    // Most cases below are this text with one thing changed, so it must parse first; otherwise
    // they could all fail for some other reason.
    ASSERT_EQ(malformedOrOk(ok), 0);
    // The last two cases are about length: a single Date value of 3000 characters, and notes of
    // kMaxDescriptionBytes which, with the header in front, push the whole text over that limit.
    const QByteArray cases[] = {
        "",
        "\n\n",
        "<html><body>Not here</body></html>",
        "Version: 1.2.4\nFile: https://u.example/x\n",                     // no format line
        "Tarnell-Update: 2\nVersion: 1.2.4\nFile: https://u.example/x\n",  // a later format
        "Tarnell-Update: 1\nFile: https://u.example/x\n",                  // no version
        "Tarnell-Update: 1\nVersion: 1.2.4\n",                             // no file
        "Tarnell-Update: 1\nVersion: 1.2\nFile: https://u.example/x\n",
        "Tarnell-Update: 1\nVersion: 1.2.4-beta\nFile: https://u.example/x\n",
        "Tarnell-Update: 1\nVersion: 1.2.4\nVersion: 1.2.5\nFile: https://u.example/x\n", // twice
        "Tarnell-Update: 1\nVersion: 1.2.4\nFile:\n",
        "Tarnell-Update: 1\nVersion 1.2.4\nFile: https://u.example/x\n",   // no colon
        "Tarnell-Update: 1\nVersion: 1.2.4\nFile: https://u.example/x\nSize: 1\x01MB\n",
        "Tarnell-Update: 1\nVersion: 1.2.4\nFile: https://u.example/x\n\nnotes \x1b[31m red\n",
        "Tarnell-Update: 1\nVersion: 1.2.4\nFile: https://u.example/\xff\n", // not UTF-8
        QByteArray("Tarnell-Update: 1\nVersion: 1.2.4\nFile: https://u.example/x\nDate: ") + QByteArray(3000, 'x'),
        ok + "\n" + QByteArray(kMaxDescriptionBytes, 'x'),
    };
    // Only the first 80 bytes go into the message, because the largest case would flood the
    // output.
    for (const QByteArray& c : cases)
        EXPECT_EQ(malformedOrOk(c), kMalformed) << c.left(80).toStdString();
}

TEST(UpdateDescription, AddressesMustBeHttpsAndTheFileOnTheUpdateHost)
{
    const auto address = [](const char* a, bool plain = false) {
        try {
            checkUpdateAddress(QString::fromLatin1(a), plain);
            return 0;
        } catch (const tarnell::Error& e) {
            // The message has to name the UpdateURL setting, so that a reader knows which entry to
            // correct.
            EXPECT_TRUE(e.description().contains(QStringLiteral("UpdateURL"))) << e.description().toStdString();
            return e.number();
        }
    };
    EXPECT_EQ(address("https://updates.example.org/files/autoupdate/kvr.aud"), 0);
    EXPECT_EQ(address("HTTPS://Updates.Example.org/kvr.aud"), 0);
    // Besides other schemes, this covers an address without a scheme, one without a host and one
    // with a blank in the host name.
    for (const char* bad : {"", "http://updates.example.org/kvr.aud", "ftp://updates.example.org/kvr.aud",
                            "file:///etc/passwd", "updates.example.org/kvr.aud", "https:///kvr.aud", "https://exa mple/"})
        EXPECT_EQ(address(bad), kBadAddress) << bad;
    EXPECT_EQ(address("http://127.0.0.1:8080/kvr.aud", true), 0) << "plain http only when switched on";

    // This is the address the description came from; its host is the one that each file address
    // below is measured against.
    const QUrl update(QStringLiteral("https://updates.example.org/files/autoupdate/kvr.aud"));
    const auto file = [&](const char* f, bool plain = false) {
        try {
            checkFileAddress(QString::fromLatin1(f), update, plain);
            return 0;
        } catch (const tarnell::Error& e) {
            return e.number();
        }
    };
    EXPECT_EQ(file("https://updates.example.org/files/tarnell-1.2.4.tar.xz"), 0);
    // Host names compare without case, and another port on the same host is accepted.
    EXPECT_EQ(file("https://UPDATES.example.org:8443/f"), 0);
    // Some of these only look like the update host: in one it is the start of a longer name, in
    // another it stands before the @ and is a user name, so the real host is evil.example. The
    // parent domain example.org is refused too, since the whole host has to match.
    for (const char* bad :
         {"http://updates.example.org/f", "https://evil.example/f", "https://updates.example.org.evil.example/f",
          "https://updates.example.org@evil.example/f", "file:///tmp/f", "/files/f", "javascript:alert(1)",
          "https://example.org/f"})
        EXPECT_EQ(file(bad), kFileRefused) << bad;
    EXPECT_EQ(file("http://updates.example.org/f", true), 0);
}

// --- the component against a loopback server --------------------------------------------

namespace {

// Collects what the signals of one check delivered. Errors and offers are counted separately, so a
// check that reports twice, or both ways, shows up.
struct Outcome {
    int errors = 0;
    int offers = 0;
    QString description;
    qint32 code = 0;
    QString fileURL, size, date, notes;
    Version version;
};

class AutoUpdateTest : public ::testing::Test {
protected:
    NetworkAutoUpdate::Options options(int timeoutMs = 10000)
    {
        NetworkAutoUpdate::Options o;
        // The fixture's server speaks plain http, which the component refuses unless this is
        // switched on.
        o.plainHttp = true;
        o.timeoutMs = timeoutMs;
        return o;
    }
    // Runs one check; every event must have arrived when CheckUpdate returns.
    Outcome check(NetworkAutoUpdate::Options o, const QString& address, bool interactive = false)
    {
        Outcome out;
        // Declared after out, the component is destroyed before it, so the handlers that refer to
        // out cannot outlive it.
        NetworkAutoUpdate c(std::move(o));
        // The handlers have to be connected before CheckUpdate runs, since the event arrives
        // during that call. Without a receiver object they run directly at the moment the signal
        // is emitted.
        QObject::connect(&c, &QLXAutoUpdate::Error, [&](const QString& d, qint32 code) {
            ++out.errors;
            out.description = d;
            out.code = code;
        });
        QObject::connect(&c, &QLXAutoUpdate::NewUpdate,
                         [&](const QString& url, const QString& size, const QString& date, qint32 major, qint32 minor,
                             qint32 revision, bool canAutoRun, const QString& notes) {
                             ++out.offers;
                             out.fileURL = url;
                             out.size = size;
                             out.date = date;
                             out.version = {major, minor, revision};
                             out.notes = notes;
                             // An update found over the network must not claim that it can be run
                             // automatically.
                             EXPECT_FALSE(canAutoRun);
                         });
        c.CheckUpdate(address, interactive);
        EXPECT_EQ(out.errors + out.offers, 1) << "exactly one event, before the call returns";
        return out;
    }

    // The framework builds a new fixture for each test, so each one starts with its own server and
    // an empty list of requests.
    LoopbackHttpServer server;
};

} // namespace

TEST_F(AutoUpdateTest, ReadsTheDescriptionAndAnnouncesTheVersion)
{
    // The file address lies on the same server as the description, as the host rule demands.
    // Nothing is served there, because the check only announces the address.
    const QString file = server.url(QStringLiteral("/files/tarnell-1.2.4.tar.xz"));
    server.serve(QStringLiteral("/files/autoupdate/kvr.aud"), description(QStringLiteral("1.2.4"), file));
    const Outcome o = check(options(), server.url(QStringLiteral("/files/autoupdate/kvr.aud")), true);
    ASSERT_EQ(o.offers, 1) << o.description.toStdString();
    EXPECT_EQ(o.version, (Version{1, 2, 4}));
    EXPECT_EQ(o.fileURL, file);
    EXPECT_EQ(o.size, QStringLiteral("14.2 MB"));
    EXPECT_EQ(o.date, QStringLiteral("2026-03-01"));
    EXPECT_EQ(o.notes, QStringLiteral("Faster scans.\nFewer crashes."));
    // One request in all: the description was fetched and the announced file was not.
    EXPECT_EQ(server.requested, QStringList{QStringLiteral("/files/autoupdate/kvr.aud")});
}

TEST_F(AutoUpdateTest, FailuresOfTheServerAreErrorsNotOffers)
{
    const QString ok = server.url(QStringLiteral("/f"));
    server.serve(QStringLiteral("/malformed"), QByteArray("<html>Moved elsewhere</html>"));
    server.serve(QStringLiteral("/otherhost"),
                 description(QStringLiteral("9.0.0"), QStringLiteral("https://evil.example/tarnell.tar.xz")));
    LoopbackHttpServer::Response big;
    // The text begins as a valid description and is then padded by 200 KB, far over the 64 KB
    // limit, so its size has to be what stops it.
    big.body = description(QStringLiteral("9.0.0"), ok) + QByteArray(200 * 1024, 'x');
    server.serve(QStringLiteral("/big"), big);
    big.contentLength = false; // only the bytes tell
    server.serve(QStringLiteral("/big-unannounced"), big);
    LoopbackHttpServer::Response error;
    error.status = 500;
    error.reason = "Internal Server Error";
    // The body is a valid offer of 9.0.0, so a client that overlooked the status 500 would
    // announce it.
    error.body = description(QStringLiteral("9.0.0"), ok);
    server.serve(QStringLiteral("/error"), error);

    const struct {
        const char* path;
        qint32 code;
        const char* says;
    } cases[] = {
        {"/malformed", kMalformed, "not an update description"},
        {"/otherhost", kFileRefused, "evil.example"},
        {"/big", kTooLarge, "larger than 64 KB"},
        {"/big-unannounced", kTooLarge, "larger than 64 KB"},
        {"/error", kServerError, "500 Internal Server Error"},
        {"/missing", kServerError, "404"},
    };
    // "/missing" was never given to the server, which therefore answers 404; the text in each case
    // must also appear in the message, so the reason reaches the reader.
    for (const auto& c : cases) {
        const Outcome o = check(options(), server.url(QString::fromLatin1(c.path)));
        EXPECT_EQ(o.offers, 0) << c.path;
        EXPECT_EQ(o.code, c.code) << c.path << ": " << o.description.toStdString();
        EXPECT_TRUE(o.description.contains(QString::fromLatin1(c.says))) << o.description.toStdString();
    }
}

TEST_F(AutoUpdateTest, ASilentServerEndsInATimeoutWhileTheProgramRunsOn)
{
    LoopbackHttpServer::Response silent;
    silent.silent = true;
    server.serve(QStringLiteral("/slow"), silent);
    // The window's timers (and painting) go on while the check waits.
    int ticks = 0;
    // This timer lives in the calling thread and can tick only if CheckUpdate runs an event loop
    // while it waits; a plain blocking wait would leave ticks at 0.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    // With 300 ms to wait and a tick due every 10 ms there is ample room for at least one tick,
    // and the message must show the limit as 0.3 seconds.
    const Outcome o = check(options(300), server.url(QStringLiteral("/slow")));
    EXPECT_EQ(o.code, kTimedOut) << o.description.toStdString();
    EXPECT_EQ(o.description, QStringLiteral("The update server did not answer within 0.3 seconds."));
    EXPECT_GT(ticks, 0);
    // The request did arrive, so it was the wait for an answer that ran out and not the
    // connection.
    EXPECT_EQ(server.requested, QStringList{QStringLiteral("/slow")});
}

TEST_F(AutoUpdateTest, NothingIsAskedOfAnAddressThatIsNotHttpsOrWithoutNetwork)
{
    // A valid answer stands ready, so only the address rule or the lack of a network can keep an
    // offer from coming.
    server.serve(QStringLiteral("/kvr.aud"), description(QStringLiteral("1.2.4"), server.url(QStringLiteral("/f"))));
    NetworkAutoUpdate::Options strict = options();
    // The fixture's options allow plain http, so it has to be switched off again for the server's
    // http address to be refused.
    strict.plainHttp = false;
    Outcome o = check(strict, server.url(QStringLiteral("/kvr.aud")));
    EXPECT_EQ(o.code, kBadAddress);
    EXPECT_TRUE(o.description.contains(server.url(QStringLiteral("/kvr.aud")))) << o.description.toStdString();

    NetworkAutoUpdate::Options offline = options();
    // Replaces the question whether a network is there by a fixed no, so the result does not
    // depend on the machine.
    offline.online = [] { return false; };
    o = check(offline, server.url(QStringLiteral("/kvr.aud")));
    EXPECT_EQ(o.code, kOffline);
    EXPECT_EQ(o.description, QStringLiteral("No network connection is available."));
    // Covers both checks above: each must give up before a request leaves the program.
    EXPECT_TRUE(server.requested.isEmpty());
}

TEST_F(AutoUpdateTest, AServerThatIsNotThereIsANetworkFailure)
{
    quint16 closedPort = 0;
    {
        // This server exists only to obtain a port number; once it is gone at the closing brace,
        // nothing of this test listens there and the connection is refused.
        LoopbackHttpServer gone;
        closedPort = gone.port();
    }
    const Outcome o = check(options(), QStringLiteral("http://127.0.0.1:%1/kvr.aud").arg(closedPort));
    EXPECT_EQ(o.code, kNetworkFailure) << o.description.toStdString();
    EXPECT_TRUE(o.description.startsWith(QStringLiteral("The update server cannot be reached: ")));
}

TEST_F(AutoUpdateTest, AbortEndsAWaitingCheckWithAnError)
{
    LoopbackHttpServer::Response silent;
    silent.silent = true;
    server.serve(QStringLiteral("/slow"), silent);
    NetworkAutoUpdate c(options());
    // The abort is put off to the next turn of the event loop, so the server's request handler has
    // returned before the connection is cut. Passing c as the context drops the call if c is
    // destroyed first.
    server.onRequest = [&](const QString&) { QTimer::singleShot(0, &c, [&c] { c.abort(); }); };
    qint32 code = 0;
    QObject::connect(&c, &QLXAutoUpdate::Error, [&](const QString&, qint32 n) { code = n; });
    c.CheckUpdate(server.url(QStringLiteral("/slow")), false);
    // The code began as 0, so a missing event would show. It must also differ from kTimedOut,
    // because the abort has to end the wait long before the 10 second limit.
    EXPECT_EQ(code, kNetworkFailure);
}

// A plain TEST is used because the server needs its certificate when it is constructed, which the
// fixture's member does not get.
TEST(AutoUpdateTls, AnHttpsServerIsAskedWithoutTheTestSwitch)
{
    const std::optional<tarnell::test::TlsIdentity> id = tarnell::test::makeLoopbackIdentity();
    ASSERT_TRUE(id) << "openssl could not make a certificate";
    LoopbackHttpServer server(*id);
    const QString file = server.url(QStringLiteral("/files/tarnell-2.0.0.tar.xz"));
    // Makes sure that the server really speaks https; otherwise the check below would be refused
    // for its address and never reach the certificate.
    ASSERT_TRUE(file.startsWith(QStringLiteral("https://127.0.0.1:")));
    server.serve(QStringLiteral("/kvr.aud"), description(QStringLiteral("2.0.0"), file));

    // Runs one check with the given certificates and returns code 0 with the file address for an
    // offer, or the error's code and message.
    const auto run = [&](QList<QSslCertificate> trusted) {
        NetworkAutoUpdate::Options o; // https only, as in the program
        o.trusted = std::move(trusted);
        NetworkAutoUpdate c(std::move(o));
        // Starts at -1, which is neither the 0 of an offer nor the expected error, so a check
        // without an event cannot pass.
        std::pair<qint32, QString> got{-1, QString()};
        QObject::connect(&c, &QLXAutoUpdate::Error, [&](const QString& d, qint32 code) { got = {code, d}; });
        QObject::connect(&c, &QLXAutoUpdate::NewUpdate,
                         [&](const QString& url, const QString&, const QString&, qint32, qint32, qint32, bool,
                             const QString&) { got = {0, url}; });
        c.CheckUpdate(server.url(QStringLiteral("/kvr.aud")), false);
        return got;
    };
    EXPECT_EQ(run({id->certificate}), std::make_pair(0, file));
    // A certificate nobody vouches for is a failure like any other.
    const auto refused = run({});
    EXPECT_EQ(refused.first, kNetworkFailure) << refused.second.toStdString();
}
