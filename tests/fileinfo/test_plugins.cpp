// Both plug-ins as the scan and the options dialog meet them: created by
// identifier from the program's folder, every member called by name.

#include "platform/components/latebinding.h"
#include "platform/components/registry.h"
#include "platform/core/error.h"
#include "tests/fileinfo/fixtures.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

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
            window->close();
            return;
        }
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
    const QString error = fixtures::run(QStringLiteral("sox"), {"-n", "-r", "22050", "-c", "1", "-b", "16", wav,
                                                                "synth", "0.05", "sine", "300"});
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);

    std::unique_ptr<QObject> kvrdef = Registry::program().create(QStringLiteral("KVRDEF.FileINFO"));
    std::unique_ptr<QObject> lexipick = Registry::program().create(QStringLiteral("Lexipick.FileINFO"));

    // What the options dialog reads: the entries from 0 to the highest index.
    QStringList entries;
    for (int i = 0; i <= call(*kvrdef, QStringLiteral("SupportedFilesCount")).toInt(); ++i)
        entries << call(*kvrdef, QStringLiteral("SupportedFile"), {i}).toString();
    EXPECT_EQ(entries, QStringList({".AVI", ".WAV", ".MP3", ".JPG;*.JPEG;*.JPE", ".TIF;*.TIFF"}));
    EXPECT_EQ(call(*lexipick, QStringLiteral("SupportedFilesCount")).toInt(), 0);
    EXPECT_EQ(call(*lexipick, QStringLiteral("SupportedFile"), {0}).toString(), QStringLiteral(".MP3"));
    EXPECT_EQ(call(*kvrdef, QStringLiteral("Version")).toString(), QStringLiteral("1.0.22"));
    EXPECT_EQ(call(*lexipick, QStringLiteral("Version")).toString(), QStringLiteral("1.0.12"));

    // What the scan asks: the path first, the entry number second.
    EXPECT_TRUE(call(*kvrdef, QStringLiteral("GetFileInfo"), {wav, 1}).toString()
                    .endsWith(QStringLiteral("Samples/Second: 22050\r\nStereo/Mono: MONO")));
    EXPECT_EQ(call(*kvrdef, QStringLiteral("GetFileInfo"), {wav, 9}).toString(), QString());
    EXPECT_EQ(call(*lexipick, QStringLiteral("GetFileInfo"), {wav, 0}).toString(), QString());

    // A plug-in nobody provides: the error the creating window shows.
    try {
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
    EXPECT_EQ(k.size, QSize(371, 205)) << "5565 x 3075 twips at 96 dots per inch";

    const WindowSeen l = showDescription(*lexipick);
    EXPECT_EQ(l.caption, QStringLiteral("Lexipick Plugin"));
    EXPECT_EQ(l.label1, QStringLiteral("Plugin version:1.0.12"));
    EXPECT_EQ(l.label2, k.label2);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0) << "the window is gone once closed";
}
