/*
 * Exercises the text, sort-order, error and file helpers of the platform core through what they
 * return and what they leave on disk. The text tests compare fixed bytes with the strings they
 * give, and the sorting test changes the process-wide default locale and puts it back. The file
 * tests work in temporary directories, cause real failures with a size limit, a FIFO, missing
 * folders or a killed process, and list the directory to see what stayed. Work files run in two
 * variants, with and without a visible name while they are written.
 */
#include "platform/core/displayorder.h"
#include "platform/core/error.h"
#include "platform/core/fileio.h"
#include "platform/core/textcodec.h"
#include "tests/support/stoppedwriter.h"
#include "tests/support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnell;

// UTF-8 is tried on the whole text first. In the third case E9 is followed by a space instead of a
// continuation byte, so the text as a whole is read as Windows-1252: E9 gives é, 80 gives €, 93
// and 94 give the curly quotes.
TEST(TextCodec, DecodesUtf8AndFallsBackToWindows1252)
{
    EXPECT_EQ(text::decode("caf\xC3\xA9"), QStringLiteral("café"));
    EXPECT_EQ(text::decode("\xEF\xBB\xBFok"), QStringLiteral("ok")) << "a BOM is dropped";
    // Bytes that are no UTF-8: Windows-1252, including the 0x80..0x9F block.
    EXPECT_EQ(text::decode("caf\xE9 \x80 \x93x\x94"), QString::fromUtf8("café € “x”"));
    EXPECT_EQ(text::fromCp1252("\x81"), QString(QChar(0x81))) << "undefined bytes keep their value";
}

TEST(TextCodec, Cp1252RoundTripsAndReplacesTheUnknown)
{
    // Holds the byte values 1 to 255. Among them are 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which
    // Windows-1252 leaves undefined; they survive the round trip only if both directions map them
    // to the code point of the same value.
    QByteArray all;
    for (int i = 1; i < 256; ++i)
        all.append(char(i));
    EXPECT_EQ(text::toCp1252(text::fromCp1252(all)), all);
    // The way back loses text: € has the byte 0x80, but ж has no place in the code page and
    // becomes a question mark.
    EXPECT_EQ(text::toCp1252(QString::fromUtf8("€ж")), QByteArray("\x80?"));
}

TEST(TextCodec, CodePagesOfLanguages)
{
    // What Windows takes as the code page of single-byte text for each language.
    struct Case {
        QLocale locale;
        const char* codePage;
    };
    // Serbian is listed twice because the language alone does not settle the code page: Cyrillic
    // script gives 1251 and Latin script 1250. Chinese is split by script in the same way, into
    // 936 and 950.
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "windows-1252"},
        {QLocale(QLocale::German, QLocale::Germany), "windows-1252"},
        {QLocale(QLocale::C), "windows-1252"},
        {QLocale(QLocale::Russian, QLocale::Russia), "windows-1251"},
        {QLocale(QLocale::Ukrainian, QLocale::Ukraine), "windows-1251"},
        {QLocale(QLocale::Bulgarian, QLocale::Bulgaria), "windows-1251"},
        {QLocale(QLocale::Serbian, QLocale::CyrillicScript, QLocale::Serbia), "windows-1251"},
        {QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia), "windows-1250"},
        {QLocale(QLocale::Polish, QLocale::Poland), "windows-1250"},
        {QLocale(QLocale::Czech, QLocale::CzechRepublic), "windows-1250"},
        {QLocale(QLocale::Hungarian, QLocale::Hungary), "windows-1250"},
        {QLocale(QLocale::Greek, QLocale::Greece), "windows-1253"},
        {QLocale(QLocale::Turkish, QLocale::Turkey), "windows-1254"},
        {QLocale(QLocale::Lithuanian, QLocale::Lithuania), "windows-1257"},
        {QLocale(QLocale::Latvian, QLocale::Latvia), "windows-1257"},
        {QLocale(QLocale::Estonian, QLocale::Estonia), "windows-1257"},
        {QLocale(QLocale::Hebrew, QLocale::Israel), "windows-1255"},
        {QLocale(QLocale::Arabic, QLocale::Egypt), "windows-1256"},
        {QLocale(QLocale::Japanese, QLocale::Japan), "windows-932"},
        {QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China), "windows-936"},
        {QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan), "windows-950"},
    };
    for (const Case& c : cases) {
        const QString name = text::localeCodePage(c.locale);
        EXPECT_EQ(name, QLatin1String(c.codePage)) << qPrintable(c.locale.name());
        // Every name is one the decoder knows: no language falls back unnoticed.
        if (name != QLatin1String("windows-1252")) {
            // An unknown name makes fromCodePage read the bytes as Windows-1252, as the checks
            // after the loop show. These bytes read differently in the other pages of the table,
            // so a differing result proves that the name was understood. Windows-1252 itself is
            // left out, as there both sides would be equal.
            const QByteArray probe("\xC0\xD0\xE1\xF0\xFD\xAA");
            EXPECT_NE(text::fromCodePage(probe, name), text::fromCp1252(probe)) << qPrintable(name);
        }
    }

    EXPECT_EQ(text::fromCodePage("\xC0\xE1", QStringLiteral("windows-1251")), QString::fromUtf8("Аб"));
    // A missing name and an unknown one both end in the Windows-1252 reading, where C0 E1 is "Àá";
    // neither is an error.
    EXPECT_EQ(text::fromCodePage("\xC0\xE1", QString()), QString::fromUtf8("Àá")) << "none named";
    EXPECT_EQ(text::fromCodePage("\xC0\xE1", QStringLiteral("no-such-page")), QString::fromUtf8("Àá"));
    // The named page is only a fallback. C3 A9 is valid UTF-8 and stays é, while C0 cannot occur
    // in UTF-8 at all, so the next text goes to windows-1251.
    EXPECT_EQ(text::decode("caf\xC3\xA9", QStringLiteral("windows-1251")), QStringLiteral("café")) << "UTF-8 first";
    EXPECT_EQ(text::decode("\xC0\xE1", QStringLiteral("windows-1251")), QString::fromUtf8("Аб"));
}

// Lists sort texts in the locale's order: accented letters with their letters
// (or where the language puts them), case ignored; the C locale sorts as the
// Unicode default does, not by code units.
TEST(DisplayOrder, FollowsTheLocale)
{
    // The default locale belongs to the whole process. It is kept here and set back on the last
    // line, as later tests in the same run would otherwise sort and format in Swedish.
    const QLocale before;
    // Sorts by precomputed keys and then compares neighbours directly, since the two ways of
    // ordering must not disagree. The keys are built anew in each call because the default locale
    // changes between calls.
    const auto sorted = [](QStringList texts) {
        std::vector<std::pair<QCollatorSortKey, QString>> keyed;
        for (const QString& t : texts)
            keyed.emplace_back(tarnell::text::displaySortKey(t), t);
        // Texts with equal keys, such as two that differ only in case, stay in the order they came
        // in.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        QStringList out;
        for (const auto& k : keyed)
            out << k.second;
        // The comparison agrees with the keys.
        for (qsizetype i = 1; i < out.size(); ++i)
            EXPECT_LE(tarnell::text::compareForDisplay(out[i - 1], out[i]), 0) << qPrintable(out[i - 1] + " " + out[i]);
        return out;
    };
    // Chosen so that a sort by code units fails: it would give Bach, Zebra, apple, eagle, Ärger,
    // Émile, with capitals before small letters and accented letters at the end.
    const QStringList titles{QStringLiteral("Zebra"), QStringLiteral("Ärger"), QStringLiteral("eagle"),
                             QStringLiteral("Émile"), QStringLiteral("apple"), QStringLiteral("Bach")};
    for (const QLocale& l : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c(),
                             QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(l);
        EXPECT_EQ(sorted(titles), (QStringList{QStringLiteral("apple"), QStringLiteral("Ärger"), QStringLiteral("Bach"),
                                               QStringLiteral("eagle"), QStringLiteral("Émile"), QStringLiteral("Zebra")}))
            << qPrintable(l.name());
    }
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    EXPECT_EQ(sorted(titles).last(), QStringLiteral("Ärger")) << "Swedish puts Ä after Z";
    EXPECT_EQ(tarnell::text::compareForDisplay(u"ABBA", u"abba"), 0) << "case ignored";
    QLocale::setDefault(before);
}

TEST(Error, FileErrorsCarryTheProgramsNumbers)
{
    QTemporaryDir dir;
    // ENOENT alone does not say what is missing. With the folder there the number is 53 for the
    // file; for "no/dir/x.txt" the folder is missing too and the number is 76. The directory must
    // therefore really exist.
    const Error missingFile = Error::fromErrno(ENOENT, dir.filePath(QStringLiteral("nope.txt")));
    EXPECT_EQ(missingFile.number(), 53);
    EXPECT_EQ(missingFile.description(), QStringLiteral("File not found"));
    EXPECT_EQ(Error::fromErrno(ENOENT, dir.filePath(QStringLiteral("no/dir/x.txt"))).number(), 76);
    EXPECT_EQ(Error::fromErrno(EACCES).number(), 70);
    EXPECT_EQ(Error::fromErrno(ENOSPC).number(), 61);
    EXPECT_EQ(Error(13, QStringLiteral("Type mismatch")).boxText(), QStringLiteral("Type mismatch\nCode 13"));
}

TEST(FileIo, ReplaceKeepsModeAndNeverLeavesTemporaries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    fileio::replaceAtomically(path, "one");
    ::chmod(QFile::encodeName(path).constData(), 0640);
    // The mode is changed between the two replacements, so 0640 can only come from the file being
    // replaced and not from the defaults for a new one.
    fileio::replaceAtomically(path, "two");
    EXPECT_EQ(fileio::readAll(path), QByteArray("two"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Hidden files are listed as well, so that a leftover whose name begins with a dot would be
    // found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.txt")});
}

TEST(FileIo, FailedReplaceKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.txt"));
    fileio::replaceAtomically(path, "precious");
    // A file-size limit makes the write fail half-way, for root as well.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error instead, which replaceAtomically has to turn into an exception.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so that even an ordinary user may raise it again. The new
    // content has 21 bytes, so the write cannot finish within 4.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // This expectation does not end the test when it fails, so the limit and the signal handler
    // are still put back below; with the limit in place later tests could not write their files.
    EXPECT_THROW(fileio::replaceAtomically(path, "a much longer content"), Error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(fileio::readAll(path), QByteArray("precious"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.txt")})
        << "the temporary file is removed";
}

TEST(FileIo, ReplacingThroughALinkReplacesItsTarget)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.ini"));
    const QString link = dir.filePath(QStringLiteral("link.ini"));
    fileio::replaceAtomically(target, "old");
    ASSERT_TRUE(QFile::link(target, link));
    // The link has to be followed before the replacement. A rename onto the link's own name would
    // turn it into a regular file and leave "old" in the target.
    fileio::replaceAtomically(link, "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(fileio::readAll(target), QByteArray("new"));
}

using tarnell::test::entriesOf;

TEST(WorkFiles, AreNamedOnlyWhenWholeAndNeverTakeAName)
{
    // Where the file system has unnamed files and where it has not, a work
    // file shows nowhere while it is written, takes only a free name, and is
    // gone when dropped.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        // While it exists, work files have a visible name from the start. Being created inside the
        // loop body, it ends with the pass and does not reach other tests.
        std::optional<fileio::ScopedNamedWorkFiles> names;
        if (named)
            names.emplace();
        QTemporaryDir dir;
        const QString taken = dir.filePath(QStringLiteral("copy.bak"));
        fileio::replaceAtomically(taken, "someone else's");
        {
            fileio::WorkFile work(dir.path());
            // The directory already holds copy.bak. A named work file makes two entries; an
            // unnamed one does not show, so the count stays at one.
            EXPECT_EQ(entriesOf(dir.path()).size(), named ? 2 : 1);
            QFile byPath(work.path());
            ASSERT_TRUE(byPath.open(QIODevice::WriteOnly));
            byPath.write("whole");
            byPath.close();
            // linkAs refuses a name in use and leaves that file alone. The work file outlives the
            // refusal: the same object is linked under a free name right after, which lets a
            // caller try one name after another.
            EXPECT_FALSE(work.linkAs(taken));
            EXPECT_EQ(fileio::readAll(taken), QByteArray("someone else's"));
            EXPECT_TRUE(work.linkAs(dir.filePath(QStringLiteral("copy.2.bak"))));
        }
        EXPECT_EQ(fileio::readAll(dir.filePath(QStringLiteral("copy.2.bak"))), QByteArray("whole"));
        {
            // Goes out of scope without linkAs or renameOver, so its content must vanish with it;
            // the listing at the end of the pass shows that.
            fileio::WorkFile dropped(dir.path());
            QFile byPath(dropped.path());
            ASSERT_TRUE(byPath.open(QIODevice::WriteOnly));
            byPath.write("never whole");
        }
        {
            // Unlike linkAs, renameOver is meant for a name that exists: copy.bak changes from the
            // other owner's text to "new". The bytes go in through the descriptor this time
            // instead of the path.
            fileio::WorkFile replacing(dir.path());
            ASSERT_EQ(::write(replacing.fd(), "new", 3), 3);
            replacing.renameOver(taken);
        }
        EXPECT_EQ(fileio::readAll(taken), QByteArray("new"));
        EXPECT_EQ(entriesOf(dir.path()), (QStringList{QStringLiteral("copy.2.bak"), QStringLiteral("copy.bak")}));
        EXPECT_THROW(fileio::WorkFile(dir.filePath(QStringLiteral("missing"))), Error);
    }
}

TEST(WorkFiles, WorkOfALiveProcessStaysAndADeadOnesGoesAtTheNextWork)
{
    // A process that holds a work folder and a work file keeps them through
    // every sweep; killed, they go at the next sweep, and nothing of the
    // user's goes with them, not even a name that only looks like the work's.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        QTemporaryDir dir;
        // The first two resemble names of work entries but belong to the user, so a sweep that
        // went by the prefix alone would delete them. The order matters too, as the list is
        // compared with the directory listing as it stands.
        const QStringList users{QStringLiteral(".tarnell-work-1"), QStringLiteral(".tarnell-work-abcdefg"),
                                QStringLiteral("notes.txt")};
        for (const QString& name : users)
            fileio::replaceAtomically(dir.filePath(name), "the user's");
        QProcess holder;
        QString failure;
        QStringList args{QStringLiteral("hold"), dir.path()};
        if (named)
            args << QStringLiteral("named");
        ASSERT_TRUE(tarnell::test::startWorkerHalfWay(holder, args, &failure)) << failure.toStdString();
        const QStringList held = entriesOf(dir.path());
        // The three user files plus the holder's work folder make four entries; in the named
        // variant the work file shows as well and makes five.
        EXPECT_EQ(held.size(), users.size() + (named ? 2 : 1));
        fileio::sweep(dir.path());
        { const fileio::WorkFolder another(dir.path()); }
        EXPECT_EQ(entriesOf(dir.path()), held) << "a live process's work stays";
        // The kill gives the holder no chance to clean up. Waiting for its end matters, because
        // the next sweep must find it dead and not still on its way out.
        holder.kill();
        holder.waitForFinished(30000);
        EXPECT_EQ(entriesOf(dir.path()), held) << "what a killed process leaves";
        { const fileio::WorkFile next(dir.path()); }
        EXPECT_EQ(entriesOf(dir.path()), users);
        for (const QString& name : users)
            EXPECT_EQ(fileio::readAll(dir.filePath(name)), QByteArray("the user's"));
    }
}

TEST(FileIo, ReadRefusesWhatIsNoRegularFile)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("x.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain open would hang the test instead of failing it.
    EXPECT_THROW(fileio::readAll(fifo), Error) << "a FIFO must not block the reader";
    EXPECT_THROW(fileio::readAll(dir.path()), Error);
    try {
        fileio::readAll(dir.filePath(QStringLiteral("missing")));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 53);
    }
}

TEST(FileIo, CreateUniqueMakesDistinctPrivateFiles)
{
    QTemporaryDir dir;
    // The file is created by the call and not merely named, which is why the second call with the
    // same prefix and suffix has to arrive at another name.
    const QString a = fileio::createUnique(dir.path(), QStringLiteral("kvr"), QStringLiteral(".tmp"));
    const QString b = fileio::createUnique(dir.path(), QStringLiteral("kvr"), QStringLiteral(".tmp"));
    EXPECT_NE(a, b);
    for (const QString& p : {a, b}) {
        EXPECT_TRUE(QFileInfo(p).fileName().startsWith(QLatin1String("kvr")));
        EXPECT_TRUE(p.endsWith(QLatin1String(".tmp")));
        EXPECT_EQ(QFileInfo(p).size(), 0);
        EXPECT_EQ(QFileInfo(p).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    }
    EXPECT_THROW(fileio::createUnique(dir.filePath(QStringLiteral("missing")), {}, {}), Error);
}

TEST(FileIo, AppendCreatesAndExtends)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    fileio::append(path, "a");
    fileio::append(path, "b");
    EXPECT_EQ(fileio::readAll(path), QByteArray("ab"));
}
