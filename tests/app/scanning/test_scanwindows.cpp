// The disk details shown by the disk browser: placed on the browser, not on
// the main window that owns them, and on the screen. (Every window's place,
// count and keys: tests/app/mainwindow/test_allwindows.cpp.)

#include "app/scanning/frmdiskinfo.h"
#include "tests/app/scanning/scantest.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

namespace {

QString text(const QRect& r) { return QDebug::toString(r); }

class ScanWindowsTest : public scantest::CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        addDisk(7, 500, QStringLiteral("Films"));
        Globals::CurrentDiskSerial = 500;
    }
};

TEST_F(ScanWindowsTest, DiskDetailsOfTheDiskBrowserLieOnTheBrowserAndOnTheScreen)
{
    // Owned by the main window, shown by a browser window half off the screen.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow main;
    main.setGeometry(available.left() + 10, available.top() + 10, 300, 200);
    main.show();
    QMainWindow browser;
    browser.setGeometry(available.right() - 150, available.center().y() - 100, 300, 200);
    browser.show();
    auto* details = new frmDiskInfo(&main, &browser);
    details->setAttribute(Qt::WA_DeleteOnClose);
    details->show();
    EXPECT_EQ(details->parentWidget(), &main);
    EXPECT_FALSE(details->isModal());
    const QRect r = details->frameGeometry();
    EXPECT_TRUE(available.contains(r)) << qPrintable(text(r));
    EXPECT_EQ(r.right(), available.right()) << "as near the browser as the screen lets it";
    EXPECT_LE(std::abs(r.center().y() - browser.frameGeometry().center().y()), 1) << qPrintable(text(r));
    EXPECT_EQ(Globals::OpenDialogCount, 1);
    details->close();
    EXPECT_EQ(Globals::OpenDialogCount, 0);
}

} // namespace
