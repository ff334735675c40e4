// A catalogue made by the Windows version opened from the File menu: converted
// once, then listed in the main window like any catalogue.

#include "app/catalogue/globals.h"
#include "app/catalogue/lifecycle.h"
#include "app/mainwindow/disklistmodel.h"
#include "app/mainwindow/frmmain.h"
#include "app/shared/appsettings.h"
#include "platform/settings/settingsstore.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/app/catalogue/jetfixtures.h"
#include "tests/support/scripteddialogs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace catalogtest;
using tarnell::dialogs::Answer;
using tarnell::test::ScriptedDialogs;

TEST(JetOpen, TheConvertedCatalogueListsItsDisksInTheMainWindow)
{
    // Stored settings are deleted and the in-memory ones reset before Form_Load, so neither an
    // earlier run nor an earlier test decides how the window starts.
    QFile::remove(tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")).filePath());
    appSettings() = AppSettings();
    MainState::AppName = QStringLiteral("Tarnell");
    jetfixtures::useProgramAsConverter();
    QTemporaryDir dir;
    const QString path = jetfixtures::copyFixture(dir, QStringLiteral("catalogue13"));
    // The bytes are taken before the open, because afterwards the same path holds the converted
    // catalogue and the original is found under the .bak name.
    const QByteArray original = jetfixtures::bytesOf(path);
    auto w = std::make_unique<frmMain>();
    w->Form_Load(QString());
    {
        ScriptedDialogs boxes;
        // Three answers are queued before the click, which runs the whole open: the file, then OK
        // twice. Choosing the file does not count as a message, so messages() holds 2.
        boxes.answerFile(path).answer(Answer::OK).answer(Answer::OK);
        tarnell::catalogue::mnuOpenDatabase_Click(w.get());
        ASSERT_EQ(boxes.messages().size(), 2) << boxes.messages().join(QStringLiteral(" | ")).toStdString();
    }
    ASSERT_TRUE(Data::IsDatabaseOpen(false));
    EXPECT_EQ(Globals::CurrentCatalogPath, path);
    EXPECT_EQ(jetfixtures::bytesOf(path + QStringLiteral(".bak")), original);

    // Every disk, by number, with its title and type.
    QStringList listed;
    // Each row becomes one string with its cells joined by a bar, so empty cells show as bars in a
    // row: "Default|||" is the category followed by an empty loaner, loan date and return date.
    for (int row = 0; row < w->diskModel()->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < w->diskModel()->columnCount(); ++column)
            cells << w->diskModel()->text(row, column);
        listed << cells.join(QLatin1Char('|'));
    }
    // Disk 5 named a category the file does not have: it took the default one.
    EXPECT_EQ(listed, (QStringList{
                          QStringLiteral("0001|-1518903211|DATA_2004|3/15/2004 6:22:05 PM|1,149.78 GB|4|Default|||"),
                          QStringLiteral("0002|305419896|Greatest Hits|4/1/2004 9:00:00 AM|100.94 MB|3|Audio CDs|"
                                         "Anna Müller|5/1/2004 10:00:00 AM|5/15/2004"),
                          QStringLiteral("0003|3|Custom|1/2/2005 3:04:05 AM|0.00 Bytes|0|Virtuelle Medien|||"),
                          QStringLiteral("0004|77||2/3/2005 4:05:06 AM|0.00 Bytes|0|Default|||"),
                          QStringLiteral("0005|1122334455|Überraschung – Fotos 2003|6/7/2005 8:09:10 AM|5.00 Bytes|0|Default|||"),
                      }));
    // The window goes before resetShared(), so that it does not outlive the shared state it was
    // opened on.
    w->close();
    w.reset();
    resetShared();
}
