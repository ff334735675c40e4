// The windows of adding media and of disk details as windows: where they go
// on the screen whenever they are shown, the open-dialog count, F1 and Esc.

#include "app/scanning/frmaddcatfromdb.h"
#include "app/scanning/frmdiskinfo.h"
#include "app/scanning/frmdrivescanner.h"
#include "app/scanning/frmeditcat.h"
#include "app/scanning/frmshowdeleted.h"
#include "app/scanning/frmshowdescription.h"
#include "tests/app/scanning/scantest.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QScreen>

#include <functional>
#include <memory>

namespace {

QString text(const QRect& r) { return QDebug::toString(r); }

void press(QWidget* to, int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &e);
}

class ScanWindowsTest : public scantest::CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        addDisk(7, 500, QStringLiteral("Films"));
        Globals::CurrentDiskSerial = 500;
        Globals::ShowHelp = [this] { ++helps; };
    }
    void TearDown() override
    {
        Globals::ShowHelp = nullptr;
        CatalogueTest::TearDown();
    }
    int helps = 0;
};

TEST_F(ScanWindowsTest, EachWindowLiesOnItsOwnerAndOnTheScreenCountsAndTakesItsKeys)
{
    struct Window {
        const char* name;
        std::function<QDialog*(QWidget* owner)> make;
        bool help;      // F1 asks for the help
        bool escCloses; // else Esc does nothing
    };
    const Window windows[] = {
        {"category editor", [](QWidget* o) { return new frmEditCat(o); }, true, false},
        {"category import", [](QWidget* o) { return new frmAddCatFromDB(o); }, true, false},
        {"reuse dialog", [](QWidget* o) { return new frmShowDeleted(o); }, true, false},
        {"description window", [](QWidget* o) { return new frmShowDescription(o); }, true, true},
        {"disk details", [](QWidget* o) { return new frmDiskInfo(o); }, true, true},
        {"scanning window", [](QWidget* o) { return new frmDriveScanner(QStringLiteral("E: [MOVIES]"), o); }, false,
         false},
    };
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    for (const Window& w : windows) {
        helps = 0;
        QMainWindow owner;
        // Half off the screen's lower right corner.
        owner.setGeometry(available.right() - 150, available.bottom() - 100, 300, 200);
        owner.show();
        const std::unique_ptr<QDialog> window(w.make(&owner));
        EXPECT_EQ(Globals::OpenDialogCount, 1) << w.name << ": counted from its load";
        window->show();
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << w.name << ": " << qPrintable(text(window->frameGeometry()));

        // Shown again after its owner moved, it goes to the owner again.
        window->hide();
        owner.setGeometry(available.center().x() - 150, available.center().y() - 100, 300, 200);
        window->show();
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << w.name << ": " << qPrintable(text(window->frameGeometry()));
        EXPECT_LE(std::abs(window->frameGeometry().center().x() - owner.frameGeometry().center().x()), 1)
            << w.name << ": " << qPrintable(text(window->frameGeometry()));

        press(window.get(), Qt::Key_F1);
        EXPECT_EQ(helps, w.help ? 1 : 0) << w.name;
        press(window.get(), Qt::Key_Escape);
        EXPECT_EQ(window->isVisible(), !w.escCloses) << w.name;
        window->close();
        EXPECT_FALSE(window->isVisible()) << w.name;
        EXPECT_EQ(Globals::OpenDialogCount, 0) << w.name << ": given back when it closes";
    }
}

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
