// Both plug-ins as the scan and the options dialog meet them: created by
// identifier from the program's folder, every member called by name.

#include "fileinfo/kvrdef/kvrdef.h"
#include "fileinfo/lexipick/lexipick.h"
#include "platform/components/latebinding.h"
#include "platform/components/registry.h"
#include "platform/core/error.h"
#include "platform/settings/settingsstore.h"
#include "tests/fileinfo/fixtures.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tarnell::components;

namespace {

// Closes the description window once it is up, after noting what it shows.
// The window comes from the plug-in's library, so it is found by its names.
struct WindowSeen {
    QString caption, label1, label2, button;
    QSize size;
    bool modal = false;
};

// The timer is armed before the call because the call does not return while the modal window is
// up; the timer fires inside that window's event loop. The lambda writes to the local result by
// reference, so this relies on the call blocking. If no window or label is found, the result keeps
// its empty defaults and the caller's expectations fail.
WindowSeen showDescription(QObject& plugin)
{
    WindowSeen seen;
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            return;
        auto* label1 = window->findChild<QLabel*>(QStringLiteral("Label1"));
        auto* label2 = window->findChild<QLabel*>(QStringLiteral("Label2"));
        auto* close = window->findChild<QPushButton*>(QStringLiteral("Command1"));
        if (!label1 || !label2 || !close) {
            // Without this the modal loop would keep running and the test would hang.
            window->close();
            return;
        }
        // Everything is copied out before the click, which ends the window.
        seen = {window->windowTitle(), label1->text(), label2->text(), close->text(), window->size(),
                window->isModal()};
        close->click();
    });
    call(plugin, QStringLiteral("ShowPluginDescription"));
    return seen;
}

} // namespace

TEST(FileInfoPlugins, CreatedByIdentifierAndCalledByName)
{
    fixtures::Folder folder;
    const QString wav = folder.path(QStringLiteral("a.wav"));
    // Makes a short mono tone at 22050 Hz, the two values the GetFileInfo text is checked for
    // below.
    const QString error = fixtures::run(QStringLiteral("sox"), {"-n", "-r", "22050", "-c", "1", "-b", "16", wav,
                                                                "synth", "0.05", "sine", "300"});
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);

    std::unique_ptr<QObject> kvrdef = Registry::program().create(QStringLiteral("KVRDEF.FileINFO"));
    std::unique_ptr<QObject> lexipick = Registry::program().create(QStringLiteral("Lexipick.FileINFO"));

    // What the options dialog reads: the entries from 0 to the highest index.
    QStringList entries;
    // The bound is inclusive because the plug-in reports its highest index: five entries give 4.
    for (int i = 0; i <= call(*kvrdef, QStringLiteral("SupportedFilesCount")).toInt(); ++i)
        entries << call(*kvrdef, QStringLiteral("SupportedFile"), {i}).toString();
    // One entry may hold several patterns separated by semicolons. The position is the number
    // later passed to GetFileInfo: 1 for WAV, 2 for MP3, 3 for JPEG.
    EXPECT_EQ(entries, QStringList({".AVI", ".WAV", ".MP3", ".JPG;*.JPEG;*.JPE", ".TIF;*.TIFF"}));
    EXPECT_EQ(call(*lexipick, QStringLiteral("SupportedFilesCount")).toInt(), 0);
    EXPECT_EQ(call(*lexipick, QStringLiteral("SupportedFile"), {0}).toString(), QStringLiteral(".MP3"));
    EXPECT_EQ(call(*kvrdef, QStringLiteral("Version")).toString(), QStringLiteral("1.0.22"));
    EXPECT_EQ(call(*lexipick, QStringLiteral("Version")).toString(), QStringLiteral("1.0.12"));

    // What the scan asks: the path first, the entry number second.
    EXPECT_TRUE(call(*kvrdef, QStringLiteral("GetFileInfo"), {wav, 1}).toString()
                    .endsWith(QStringLiteral("Samples/Second: 22050\r\nStereo/Mono: MONO")));
    // An entry number past the end gives an empty text, not an error.
    EXPECT_EQ(call(*kvrdef, QStringLiteral("GetFileInfo"), {wav, 9}).toString(), QString());
    EXPECT_EQ(call(*lexipick, QStringLiteral("GetFileInfo"), {wav, 0}).toString(), QString());

    // A plug-in nobody provides: the error the creating window shows.
    try {
        // Has to throw; if it returns, the next line records the failure.
        Registry::program().create(QStringLiteral("Missing.FileINFO"));
        ADD_FAILURE() << "created a component nobody provides";
    } catch (const tarnell::Error& e) {
        EXPECT_EQ(e.number(), 429);
        EXPECT_EQ(e.boxText(), QStringLiteral("Cannot create the component \"Missing.FileINFO\": no plug-in in "
                                              "the program's folders provides it\nCode 429"));
    }
}

TEST(FileInfoPlugins, DescriptionWindows)
{
    std::unique_ptr<QObject> kvrdef = Registry::program().create(QStringLiteral("KVRDEF.FileINFO"));
    std::unique_ptr<QObject> lexipick = Registry::program().create(QStringLiteral("Lexipick.FileINFO"));

    const WindowSeen k = showDescription(*kvrdef);
    EXPECT_EQ(k.caption, QStringLiteral("QLX KVRDEF PLUGIN"));
    EXPECT_EQ(k.label1, QStringLiteral("Plugin version:1.0.22"));
    EXPECT_TRUE(k.label2.contains(QLatin1String("Quendle"))) << qPrintable(k.label2);
    EXPECT_EQ(k.button, QStringLiteral("&Close"));
    EXPECT_TRUE(k.modal);
    // At 96 dots per inch a pixel is 1440 / 96 = 15 twips, so 5565 / 15 = 371 and 3075 / 15 = 205.
    EXPECT_EQ(k.size, QSize(371, 205)) << "5565 x 3075 twips at 96 dots per inch";

    const WindowSeen l = showDescription(*lexipick);
    EXPECT_EQ(l.caption, QStringLiteral("Lexipick Plugin"));
    EXPECT_EQ(l.label1, QStringLiteral("Plugin version:1.0.12"));
    EXPECT_EQ(l.label2, k.label2);
    // Hidden top-level widgets are counted too, so the windows must have been destroyed, not just
    // hidden. Any widget left over by another test in the same process would also fail this.
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0) << "the window is gone once closed";
}

TEST(FileInfoPlugins, DescriptionWindowShowsItsWholeTextOverItsOwner)
{
    // The options dialog is up, modal, when "Plugin properties" is clicked, and
    // the desktop's font is large.
    std::unique_ptr<QObject> kvrdef = Registry::program().create(QStringLiteral("KVRDEF.FileINFO"));
    QDialog host;
    host.setWindowModality(Qt::ApplicationModal);
    // show() returns at once, unlike exec(), so the host stays up as the active modal window while
    // the test goes on.
    host.show();
    const QFont normal = QApplication::font();
    QFont large = normal;
    large.setPointSizeF(normal.pointSizeF() * 2.5);
    // The font is global to the application, so it is set before the window is created and put
    // back straight after the call, ahead of the ASSERT that may leave the test early.
    QApplication::setFont(large);

    // Holds copies of the geometry, since the checks run after the window has closed.
    struct {
        bool up = false;
        QWidget* owner = nullptr;
        QWindow* transientFor = nullptr;
        QRect window, label1, label2, button;
        int label2Needs = 0;
    } seen;
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        auto* label1 = window ? window->findChild<QLabel*>(QStringLiteral("Label1")) : nullptr;
        auto* label2 = window ? window->findChild<QLabel*>(QStringLiteral("Label2")) : nullptr;
        auto* close = window ? window->findChild<QPushButton*>(QStringLiteral("Command1")) : nullptr;
        if (!label1 || !label2 || !close) {
            // The host is modal itself, so it is what activeModalWidget() returns when no
            // description window came up; it must not be closed in its place.
            if (window && window != &host)
                window->close();
            return;
        }
        seen.up = true;
        seen.owner = window->parentWidget();
        // A widget has no window handle until its native window exists, hence the null check.
        seen.transientFor = window->windowHandle() ? window->windowHandle()->transientParent() : nullptr;
        seen.window = window->rect();
        seen.label1 = label1->geometry();
        seen.label2 = label2->geometry();
        seen.button = close->geometry();
        // The height the wrapped text needs at the width the label really got; compared below with
        // the label's actual height.
        seen.label2Needs = label2->heightForWidth(label2->width());
        close->click();
    });
    call(*kvrdef, QStringLiteral("ShowPluginDescription"));
    QApplication::setFont(normal);

    // Stops here if the window was never seen, as the remaining fields would hold only their
    // defaults.
    ASSERT_TRUE(seen.up);
    EXPECT_EQ(seen.owner, &host) << "owned by the window in use, so it stays off the task bar";
    EXPECT_EQ(seen.transientFor, host.windowHandle());
    EXPECT_GE(seen.label2.height(), seen.label2Needs) << "every line of the note shows";
    EXPECT_TRUE(seen.window.contains(seen.label1)) << "the version line fits";
    EXPECT_TRUE(seen.window.contains(seen.label2));
    EXPECT_TRUE(seen.window.contains(seen.button));
    EXPECT_GT(seen.label2.top(), seen.label1.bottom());
    EXPECT_GT(seen.button.top(), seen.label2.bottom()) << "Close stands below the note";
}

TEST(FileInfoPlugins, SingleByteTextsInTheUsersCodePage)
{
    // The bytes C0 E1 E2 as an ID3 version 1 title and as a picture's maker
    // (not UTF-8): what they say depends on the code page, which the setting
    // names and which otherwise follows the locale's language.
    fixtures::Folder folder;
    QByteArray song;
    for (int i = 0; i < 3; ++i)
        song += QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(414, '\0');
    // Completes a 128-byte tag: 3 + 30 + 94 + 1. The 94 zero bytes leave artist, album, year and
    // comment empty, and genre 13 is Pop, so the keywords start with the title followed directly
    // by ",Pop,".
    song += "TAG" + QByteArray("\xC0\xE1\xE2").leftJustified(30, '\0') + QByteArray(94, '\0') + char(13);
    const QString mp3 = folder.write(QStringLiteral("song.mp3"), song);
    // Tag 0x010F is the maker, type 2 is ASCII text, and the count of 4 covers the three letters
    // and the closing zero. The explicit length keeps that zero in the array.
    const QString jpg = folder.write(QStringLiteral("photo.jpg"),
        fixtures::jpegWithExif(fixtures::tiffBlock({{0x010F, 2, 4, QByteArray("\xC0\xE1\xE2\0", 4)}}, {})));

    tarnell::SettingsStore& store = tarnell::SettingsStore::forApp();
    // A default-constructed QLocale is the current default, kept here to be restored at the end.
    const QLocale locale;
    struct Case {
        QString setting;
        QLocale locale;
        QString text;
    };
    // The first four cases leave the setting out, so the same three bytes follow the language. The
    // last two name a code page that disagrees with the locale, which shows that the setting wins:
    // a Russian locale with ISO-8859-5 gives "Рст", not "Абв".
    const Case cases[] = {
        {{}, QLocale(QLocale::English, QLocale::UnitedStates), QString::fromUtf8("Àáâ")},
        {{}, QLocale(QLocale::Russian, QLocale::Russia), QString::fromUtf8("Абв")},
        {{}, QLocale(QLocale::Polish, QLocale::Poland), QString::fromUtf8("Ŕáâ")},
        {{}, QLocale(QLocale::Greek, QLocale::Greece), QString::fromUtf8("ΐαβ")},
        {QStringLiteral("windows-1251"), QLocale(QLocale::English, QLocale::UnitedStates), QString::fromUtf8("Абв")},
        {QStringLiteral("ISO-8859-5"), QLocale(QLocale::Russian, QLocale::Russia), QString::fromUtf8("Рст")},
    };
    for (const Case& c : cases) {
        // An empty setting means the key is absent, so it is removed rather than stored as an
        // empty string; this also clears a value left from before.
        if (c.setting.isEmpty())
            store.remove(QStringLiteral("General"), QStringLiteral("CodePage"));
        else
            store.setValue(QStringLiteral("General"), QStringLiteral("CodePage"), c.setting);
        QLocale::setDefault(c.locale);
        // Created afterwards, as a scan creates them.
        std::unique_ptr<QObject> kvrdef = Registry::program().create(QStringLiteral("KVRDEF.FileINFO"));
        std::unique_ptr<QObject> lexipick = Registry::program().create(QStringLiteral("Lexipick.FileINFO"));
        const QString why = c.setting + QLatin1Char(' ') + c.locale.name();
        // The line breaks on both sides make the whole line match, so extra characters around the
        // title would fail.
        EXPECT_TRUE(call(*kvrdef, QStringLiteral("GetFileInfo"), {mp3, 2}).toString()
                        .contains(QStringLiteral("\r\nTitle: ") + c.text + QStringLiteral("\r\n")))
            << qPrintable(why);
        EXPECT_TRUE(call(*lexipick, QStringLiteral("GetFileInfo"), {mp3, 0}).toString()
                        .startsWith(c.text + QStringLiteral(",Pop,")))
            << qPrintable(why);
        EXPECT_TRUE(call(*kvrdef, QStringLiteral("GetFileInfo"), {jpg, 3}).toString()
                        .contains(QStringLiteral("\r\nEQUIPMENT TYPE:") + c.text + QStringLiteral("\r\n")))
            << qPrintable(why);
    }
    // The setting and the default locale outlive this test, so both are reset for those that
    // follow. The loop uses EXPECT rather than ASSERT, so a failed comparison still reaches this
    // point.
    store.remove(QStringLiteral("General"), QStringLiteral("CodePage"));
    QLocale::setDefault(locale);
}
