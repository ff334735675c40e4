// The README's examples, a C program and a Python ctypes script, run on the
// fixture catalogues; and the installed library: its files, its pkg-config
// file and a C program compiled against them.

#include "tests/automation/support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

using namespace tarnell::test::automation;

namespace {

const QString kSource = QStringLiteral(TARNELL_SOURCE_DIR);

// Reads a file as UTF-8 text. A failed open marks the test as failed and the function still
// returns, because a fatal assertion can't be used in a function that returns a value.
QString readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

// How a program ended and what it wrote. An exitCode of -1 means that it did not end normally.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program in the C locale (the size texts' number format), with the
// sanitizer runtime put first when the program itself carries none.
Outcome run(const QString& program, const QStringList& arguments, bool preloadSanitizer,
        const QStringList& extraEnvironment = {})
{
    QProcess p;
    // Starts from the environment of the test itself, so that programs given by name alone, such
    // as python3 or readelf, are still found through PATH.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Empty when there is no runtime to put first, and then preloadSanitizer has no effect.
    const QString preload = QStringLiteral(TARNELL_SANITIZER_PRELOAD);
    if (preloadSanitizer && !preload.isEmpty()) {
        env.insert(QStringLiteral("LD_PRELOAD"), preload);
        // With leak detection on, memory that the host program still holds at its end could turn a
        // good run into a non-zero exit code.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    }
    // Splits at the first equals sign only, so a value may contain more of them: "A=b=c" sets A to
    // "b=c". These pairs come last and replace a variable of the same name set above.
    for (const QString& pair : extraEnvironment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    // Waits up to two minutes, longer than Qt's default of 30 seconds, since installing and
    // compiling go through here too.
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    // The exit code means something only after a normal exit, so a crash is reported as -1 and
    // can't pass for a code of 0.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// What both the C program and the Python script must print, byte for byte, for the plain and the
// locked catalogue alike. There is no disk 4, and disk 3 has no category, which leaves its
// brackets empty.
const QString kListing = QStringLiteral("0001  Blue Train  [Music]  3 files, 1.50 KB\n"
                                        "0002  Holiday Ünïcødé ✓  [Photos]  1 files, 2.79 GB\n"
                                        "0003  Shared Serial  []  0 files, 10.00 Bytes\n"
                                        "0005  Empty  [Default]  0 files, 0.00 Bytes\n");

} // namespace

// The README must hold the full text of both example files, spaces and line ends included. A
// change to an example has to be made in the README as well.
TEST(Readme, ShowsTheExamplesAsTheyAre)
{
    const QString readme = readAll(kSource + QStringLiteral("/README.md"));
    for (const char* file : {"/automation/examples/listdisks.c", "/automation/examples/listdisks.py"})
        EXPECT_TRUE(readme.contains(readAll(kSource + QString::fromLatin1(file)))) << file;
}

using Examples = Catalogues;

// Checks the listing for both catalogues, then the failures: the error goes to the error output as
// number and description, and the wrong password gives exit code 1.
TEST_F(Examples, TheCProgramListsTheDisks)
{
    const QString program = QStringLiteral(TARNELL_LISTDISKS_C);
    const Outcome a = run(program, {plain}, false);
    EXPECT_EQ(a.exitCode, 0) << a.err.toStdString();
    EXPECT_EQ(a.out, kListing);
    const Outcome b = run(program, {locked, kPassword}, false);
    EXPECT_EQ(b.out, kListing);
    const Outcome wrong = run(program, {locked}, false);
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.err, QStringLiteral("Error -2147217843: Not a valid password.\n"));
    EXPECT_EQ(run(program, {dir.filePath(QStringLiteral("none.kvr"))}, false).err,
              QStringLiteral("Error 11: Database file not found.\n"));
}

TEST_F(Examples, ThePythonScriptListsTheDisks)
{
    // The interpreter itself, not a launcher script in front of it (which would
    // carry the sanitizer runtime into every program it starts).
    const Outcome where = run(QStringLiteral("python3"),
                              {QStringLiteral("-c"), QStringLiteral("import sys; print(sys.executable)")}, false);
    // Fatal, because the path printed here is the program that all later runs start.
    ASSERT_EQ(where.exitCode, 0) << "python3 is needed";
    // Removes the line end that print adds, which would otherwise become part of the program's
    // path.
    const QString python = where.out.trimmed();
    const QString script = kSource + QStringLiteral("/automation/examples/listdisks.py");
    // The script learns from this variable which library file to load, so the test runs the
    // library that was just built and not an installed one.
    const QStringList env{QStringLiteral("TARNELL_AUTOMATION=") + QStringLiteral(TARNELL_AUTOMATION_LIBRARY)};
    // The interpreter carries no sanitizer runtime but loads a library that may need one, and that
    // runtime has to be in the process before the library is. Hence the preload.
    const Outcome a = run(python, {script, locked, kPassword}, true, env);
    EXPECT_EQ(a.exitCode, 0) << a.err.toStdString();
    EXPECT_EQ(a.out, kListing);
    const Outcome wrong = run(python, {script, plain, QStringLiteral("nope")}, true, env);
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.err, QStringLiteral("Error -2147217843: Not a valid password.\n"));
}

// Takes the path of a developer who uses the installed library: install it, ask pkg-config for the
// flags, compile the C example with them and run it. Each step uses the result of the one before,
// so a failed step ends the test.
TEST_F(Examples, TheInstalledLibraryBuildsAndRunsTheCProgram)
{
    // Installs below the test's own folder, so nothing on the system is changed.
    const QString prefix = dir.filePath(QStringLiteral("prefix"));
    // The library, and what programs are built with it.
    for (const char* component : {"TarnellAutomation", "Development"}) {
        const Outcome install = run(QStringLiteral(TARNELL_CMAKE),
                                {QStringLiteral("--install"), QStringLiteral(TARNELL_BINARY_DIR), QStringLiteral("--component"),
                                 QString::fromLatin1(component), QStringLiteral("--prefix"), prefix},
                                false);
        ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();
    }

    QStringList installed;
    // QDir::System also lists links whose target is missing, so a broken library link would show
    // in the messages below.
    QDirIterator it(prefix, QDir::Files | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        installed << QDir(prefix).relativeFilePath(it.next());
    installed.sort();
    // The library folder has different names on different systems, such as lib or lib64, so both
    // folders are found from what was installed.
    QString libdir, pcdir;
    for (const QString& f : installed) {
        if (f.endsWith(QStringLiteral("/libTarnellAutomation.so.1")))
            libdir = QFileInfo(prefix + QLatin1Char('/') + f).absolutePath();
        if (f.endsWith(QStringLiteral("pkgconfig/TarnellAutomation.pc")))
            pcdir = QFileInfo(prefix + QLatin1Char('/') + f).absolutePath();
    }
    EXPECT_TRUE(installed.contains(QStringLiteral("include/TarnellAutomation/tarnellautomation.h"))) << installed.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(installed.contains(QStringLiteral("include/TarnellAutomation/tarnellautomation_c.h")));
    ASSERT_FALSE(libdir.isEmpty()) << installed.join(QLatin1Char(' ')).toStdString();
    ASSERT_FALSE(pcdir.isEmpty());
    // The name without a number is for the linker, the one ending in .so.1 is what a program asks
    // for when it starts, and the full version names the library file.
    EXPECT_TRUE(QFileInfo::exists(libdir + QStringLiteral("/libTarnellAutomation.so")));
    EXPECT_TRUE(QFileInfo::exists(libdir + QStringLiteral("/libTarnellAutomation.so.1.0.0")));
    // The linker copies this name into each program it builds. It must be the one with the major
    // version only, or the program would look for a different file when it starts.
    const Outcome soname = run(QStringLiteral("readelf"), {QStringLiteral("-d"), libdir + QStringLiteral("/libTarnellAutomation.so")}, false);
    EXPECT_TRUE(soname.out.contains(QStringLiteral("(SONAME)") ) && soname.out.contains(QStringLiteral("[libTarnellAutomation.so.1]")))
        << soname.out.toStdString();

    const QStringList pcEnv{QStringLiteral("PKG_CONFIG_PATH=") + pcdir};
    const Outcome flags = run(QStringLiteral("pkg-config"), {QStringLiteral("--cflags"), QStringLiteral("--libs"), QStringLiteral("TarnellAutomation")},
                          false, pcEnv);
    ASSERT_EQ(flags.exitCode, 0) << flags.err.toStdString();
    QStringList includes;
    // cleanPath resolves parts such as "/lib/pkgconfig/../..", so an include folder given relative
    // to the .pc file compares equal to the plain path below the prefix.
    for (const QString& flag : flags.out.simplified().split(QLatin1Char(' ')))
        if (flag.startsWith(QStringLiteral("-I")))
            includes << QDir::cleanPath(flag.mid(2));
    EXPECT_TRUE(includes.contains(prefix + QStringLiteral("/include"))) << flags.out.toStdString();

    const QString exe = dir.filePath(QStringLiteral("listdisks"));
    // Strict C99 with warnings as errors, so the public C header has to compile cleanly in a plain
    // C program.
    QStringList compile{QStringLiteral("-std=c99"), QStringLiteral("-Wall"), QStringLiteral("-Wextra"),
                        QStringLiteral("-Werror"), kSource + QStringLiteral("/automation/examples/listdisks.c"),
                        QStringLiteral("-o"), exe};
    // The flags go after the source file, because a linker may drop a library that is named before
    // the code that uses it.
    compile += flags.out.simplified().split(QLatin1Char(' '));
    const Outcome cc = run(QStringLiteral(TARNELL_C_COMPILER), compile, false);
    ASSERT_EQ(cc.exitCode, 0) << cc.err.toStdString();

    // The loader doesn't search the test's prefix by itself, so it is told where the library is.
    // The program was compiled without sanitizer flags and therefore gets the runtime preloaded.
    const Outcome listing = run(exe, {locked, kPassword}, true, {QStringLiteral("LD_LIBRARY_PATH=") + libdir});
    EXPECT_EQ(listing.exitCode, 0) << listing.err.toStdString();
    EXPECT_EQ(listing.out, kListing);
}
