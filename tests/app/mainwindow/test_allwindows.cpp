// Every window of the program on a small screen (1024×600, set for this test
// program): each takes the main window's icon; whenever it is shown it comes up
// centred on its owner (or on the screen), and wholly on the screen, also beside
// a main window partly beyond the screen's edges and with a size remembered from
// a larger screen; it counts as an open dialog as its rules say, once, and gives
// the count back once it is closed; F1 and Esc do what its rules say.

#include "app/about/frmsplash.h"
#include "app/browser/browserglobals.h"
#include "app/browser/frmitemproperties.h"
#include "app/browser/frmkeywords.h"
#include "app/browser/frmnote.h"
#include "app/browser/frmtree.h"
#include "app/catalogue/frmconvert.h"
#include "app/catalogue/frmdatabase.h"
#include "app/catalogue/frmimportdata.h"
#include "app/catalogue/frminfo.h"
#include "app/catalogue/frmpassword.h"
#include "app/catalogue/frmprogress.h"
#include "app/catalogue/globals.h"
#include "app/covers/frmcovers.h"
#include "app/loans/frmaddresses.h"
#include "app/loans/frmimportloaners.h"
#include "app/loans/frmlistloanermedias.h"
#include "app/loans/frmloanhistory.h"
#include "app/loans/frmsetloaner.h"
#include "app/mainwindow/frmautoupdate.h"
#include "app/mainwindow/frmfavorites.h"
#include "app/mainwindow/frmfinddisk.h"
#include "app/mainwindow/frmmain.h"
#include "app/mainwindow/frmsettings.h"
#include "app/scanning/frmaddcatfromdb.h"
#include "app/scanning/frmdiskinfo.h"
#include "app/scanning/frmdrivescanner.h"
#include "app/scanning/frmeditcat.h"
#include "app/scanning/frmshowdeleted.h"
#include "app/scanning/frmshowdescription.h"
#include "app/search/frmfindfiles.h"
#include "app/search/frmsearchhelp.h"
#include "app/search/frmsql.h"
#include "app/shared/appsettings.h"
#include "app/shared/shared.h"
#include "platform/settings/settingsstore.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/support/scripteddialogs.h"

#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace catalogtest;

namespace {

tarnell::SettingsStore& store() { return tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")); }

enum class EscDoes { Nothing, Closes };

// One window and the behaviour expected of it. make builds it for the given owner; counted says
// whether it adds one to Globals::OpenDialogCount, help whether F1 calls Globals::ShowHelp. The
// last two fields have defaults, so most rows leave them out.
struct Window {
    const char* name;
    std::function<QWidget*(QWidget* owner)> make;
    bool counted;
    bool help;
    EscDoes esc;
    bool closeAsks = false; // closing asks whether to stop its work
    bool onScreen = false;  // centred on the screen rather than on its owner
};

// A loaded main window on a small catalogue holding just enough for the other windows to open: two
// disks, one file and one loaner. The settings carry window sizes too large for the test's screen.
class AllWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(store().filePath());
        appSettings() = AppSettings();
        MainState::AppName = QStringLiteral("Tarnell");
        path = catalogueWithInfo(dir, QStringLiteral("small.kvr"), QStringLiteral("Small"));
        {
            auto c = tarnell::catalogue::ConnectCatalog(path, QString());
            // Disk 1 has serial 100, the pair the test later puts into the globals as the current
            // disk.
            c->exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID) VALUES "
                                   "(1, 100, 'One', 'CD-ROM', 1), (3, 300, 'Three', 'CD-ROM', 1)"));
            // After C++ escaping the stored path is two backslashes, the same text the test
            // assigns to Globals::TreeItemPath, so the file can be found by it.
            c->exec(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path) VALUES (100, 'a.txt', '\\\\')"));
            c->exec(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME, LASTNAME) VALUES ('Ann', 'Lee')"));
        }
        // Sizes remembered on a larger screen.
        store().setValue(QStringLiteral("General"), QStringLiteral("mWWidth"), QStringLiteral("28800"));
        store().setValue(QStringLiteral("General"), QStringLiteral("mWHeight"), QStringLiteral("18000"));
        store().setValue(QStringLiteral("General"), QStringLiteral("TreeWidth"), QStringLiteral("28800"));
        store().setValue(QStringLiteral("General"), QStringLiteral("TreeHeight"), QStringLiteral("18000"));
        store().setValue(QStringLiteral("FindFiles"), QStringLiteral("fFWidth"), QStringLiteral("28800"));
        store().setValue(QStringLiteral("FindFiles"), QStringLiteral("fFHeight"), QStringLiteral("18000"));
        // Made only after the sizes are stored, so that the load already finds them.
        main = std::make_unique<frmMain>();
        main->Form_Load(path);
        // A fatal failure in SetUp keeps the test body from running, so a catalogue that did not
        // open shows up once here and not in row after row.
        ASSERT_EQ(Globals::CurrentCatalogPath, path);
        // Help requests are counted instead of opening anything; the test sets the counter to 0
        // for each window.
        Globals::ShowHelp = [this] { ++helps; };
    }
    void TearDown() override
    {
        main->close();
        main.reset();
        resetShared();
    }

    // Declared before the main window and so destroyed after it: the open catalogue lies in this
    // directory.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<frmMain> main;
    int helps = 0;
};

// Delivers the key press straight to the given widget and returns once it is handled. No release
// follows, and no child with the focus gets it first.
void press(QWidget* w, int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Takes the windows one after another through the same course: build, show at three places of the
// main window, press F1 and Esc, close, delete. The open dialog count is compared at every stage
// with its value before the window was made.
TEST_F(AllWindows, EachCountsOnceTakesF1AndEscAsItsRulesSayAndLiesOnASmallScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Fatal, because the places and the fitting checks below are laid out for this size.
    ASSERT_EQ(available.size(), QSize(1024, 600)) << "the test program's screen";
    EXPECT_TRUE(available.contains(main->frameGeometry())) << "the main window, with a size from a larger screen";

    // Several windows look at these globals for the disk or file they are to show, so they are set
    // before the first one is built. They name rows the fixture put into the catalogue.
    MainState::TreeDiskSerial = 100;
    MainState::TreeDiskNumber = 1;
    MainState::TreeDiskTitle = QStringLiteral("One");
    Globals::CurrentDiskSerial = 100;
    Globals::TreeItemPath = QStringLiteral("\\\\");
    Globals::TreeItemRow = 1;
    Globals::TreeItemName = QStringLiteral("a.txt");
    Globals::SelectedDiskIDs = QStringLiteral("1");
    // The rows hold functions, not windows, so each window comes into being in its own turn and
    // the count taken just before it is not disturbed by the others.
    const Window windows[] = {
        {"frmEditCat", [](QWidget* o) { return new frmEditCat(o); }, true, true, EscDoes::Nothing},
        {"frmAddCatFromDB", [](QWidget* o) { return new frmAddCatFromDB(o); }, true, true, EscDoes::Nothing},
        {"frmShowDeleted", [](QWidget* o) { return new frmShowDeleted(o); }, true, true, EscDoes::Nothing},
        {"frmShowDescription", [](QWidget* o) { return new frmShowDescription(o); }, true, true, EscDoes::Closes},
        {"frmDiskInfo", [](QWidget* o) { return new frmDiskInfo(o); }, true, true, EscDoes::Closes},
        {"frmDriveScanner",
         [](QWidget* o) {
             auto* w = new frmDriveScanner(QStringLiteral("D:\\ (CD)"), o);
             // No scan: only the window is looked at. Its first show starts
             // the timer again, and a slow machine lets it run out.
             w->Timer1.stop();
             QObject::disconnect(&w->Timer1, &QTimer::timeout, nullptr, nullptr);
             return w;
         },
         true, false, EscDoes::Nothing},
        {"frmTree", [](QWidget* o) { return new frmTree(o); }, false, true, EscDoes::Closes},
        {"frmKeywords", [](QWidget* o) { return new frmKeywords(o); }, true, true, EscDoes::Closes},
        {"frmNote", [](QWidget* o) { return new frmNote(o, 100, QStringLiteral("One")); }, true, true, EscDoes::Closes},
        {"frmItemProperties",
         [](QWidget* o) {
             ItemPropValues v;
             v.Path = QStringLiteral("\\");
             v.Name = QStringLiteral("a.txt");
             return new frmItemProperties(o, v);
         },
         false, true, EscDoes::Nothing},
        {"frmFindFiles", [](QWidget* o) { return frmFindFiles::ShowSearchWindow(o); }, false, true, EscDoes::Closes},
        {"frmSQL", [](QWidget* o) { return new frmSQL(o); }, true, true, EscDoes::Nothing},
        {"frmSearchHelp", [](QWidget* o) { return frmSearchHelp::showFor(o); }, true, true, EscDoes::Nothing},
        {"frmSplash (About)",
         [](QWidget* o) {
             // Set before the window is built, so that it comes up as the About box and not as the
             // start-up splash.
             MainState::AboutMode = true;
             return new frmSplash(o);
         },
         true, false, EscDoes::Closes},
        {"frmCovers", [](QWidget* o) { return new frmCovers(o); }, true, true, EscDoes::Nothing},
        {"frmSettings", [](QWidget* o) { return new frmSettings(o); }, true, true, EscDoes::Nothing},
        {"frmAutoUpdate", [](QWidget* o) { return new frmAutoUpdate(o); }, false, false, EscDoes::Closes, false, true},
        {"frmFindDisk", [](QWidget* o) { return new frmFindDisk(o); }, true, true, EscDoes::Closes},
        {"frmFavorites", [](QWidget* o) { return new frmFavorites({}, o); }, true, false, EscDoes::Nothing},
        {"frmPassword", [](QWidget* o) { return new frmPassword(o); }, true, true, EscDoes::Closes, false, true},
        {"frmNewPassword", [](QWidget* o) { return new frmNewPassword(o); }, true, true, EscDoes::Closes},
        {"frmDatabase", [](QWidget* o) { return new frmDatabase(o); }, true, true, EscDoes::Closes},
        {"frmInfo", [](QWidget* o) { return frmInfo::load(o); }, false, false, EscDoes::Nothing},
        {"frmProgress", [](QWidget* o) { return frmProgress::load(o); }, false, false, EscDoes::Nothing},
        {"frmImportData", [](QWidget* o) { return new frmImportData(o); }, false, false, EscDoes::Nothing, true},
        {"frmConvert", [this](QWidget* o) { return new frmConvert(path, o); }, false, false, EscDoes::Nothing},
        {"frmAddresses", [](QWidget* o) { return new frmAddresses(o); }, true, true, EscDoes::Nothing},
        {"frmEditAddress", [](QWidget* o) { return new frmEditAddress(o); }, true, true, EscDoes::Nothing},
        {"frmImportLoaners", [](QWidget* o) { return new frmImportLoaners(o); }, true, true, EscDoes::Nothing},
        {"frmListLoanerMedias", [](QWidget* o) { return new frmListLoanerMedias(o); }, true, false, EscDoes::Nothing},
        {"frmLoanHistory", [](QWidget* o) { return new frmLoanHistory(o); }, true, false, EscDoes::Closes},
        {"frmSetLoaner", [](QWidget* o) { return new frmSetLoaner(o); }, true, true, EscDoes::Closes},
    };

    // An icon of the main window's own, so that taking it shows.
    QPixmap red(16, 16);
    red.fill(Qt::red);
    main->setWindowIcon(QIcon(red));
    // The main window low on the screen, partly below it, then beyond its top
    // left corner: a window centred on it would not be wholly on the screen.
    // Shown again over the main window in the middle, each window goes to it again.
    main->showNormal();
    main->resize(700, 420); // no smaller than its minimum
    // Measured after the resize, from the frame the window really got, since its minimum may
    // exceed the size asked for.
    const QPoint half(main->frameGeometry().width() / 2, main->frameGeometry().height() / 2);
    // If the available area starts at 0,0, its bottom() is 599 and the first place is 200,349: a
    // window 420 high reaches down to about 769, well past the edge. The second place puts the
    // main window's centre on the screen's top left corner, the third in the middle.
    const QPoint places[] = {QPoint(available.left() + 200, available.bottom() - 250), available.topLeft() - half,
                             available.center() - half};
    for (const Window& row : windows) {
        SCOPED_TRACE(row.name);
        tarnell::test::ScriptedDialogs boxes;
        const int before = Globals::OpenDialogCount;
        main->move(places[0]);
        // A window may delete itself when it closes. The QPointer then turns null, which the
        // checks below treat as "not visible" instead of reading a dead object.
        QPointer<QWidget> w = row.make(main.get());
        ASSERT_TRUE(w);
        EXPECT_EQ(Globals::OpenDialogCount, before + (row.counted ? 1 : 0)) << "counted from its load";
        for (const QPoint& place : places) {
            main->move(place);
            w->show();
            // Lets pending show and move events take effect before the geometry is read.
            QCoreApplication::processEvents();
            const QRect frame = w->frameGeometry();
            EXPECT_TRUE(available.contains(frame)) << qPrintable(QDebug::toString(frame))
                                                   << " is not on the screen beside a main window at "
                                                   << place.x() << "," << place.y();
            // Hidden after the first two places, so that the next show() is a real one and has to
            // place the window anew. After the third it stays open for the checks that follow.
            if (place != places[2])
                w->hide();
        }
        // (centred within the few pixels the window frame adds)
        const QPoint centre = row.onScreen ? available.center() : main->frameGeometry().center();
        // Centring is checked at the middle place alone, as at the other two staying on the screen
        // moves the window off its owner's centre. The distance is the sum of both offsets: 3
        // across and 5 down make 8 and still pass.
        EXPECT_LE((w->frameGeometry().center() - centre).manhattanLength(), 8)
            << qPrintable(QDebug::toString(w->frameGeometry())) << " is not centred";
        EXPECT_EQ(Globals::OpenDialogCount, before + (row.counted ? 1 : 0)) << "and once only, shown three times";
        // Icons share a cache key when one is a copy of the other. A separate icon with the same
        // picture would have another key, so this shows that the main window's own icon was taken.
        EXPECT_EQ(w->windowIcon().cacheKey(), main->windowIcon().cacheKey()) << "the main window's icon";

        // F1 and Esc reaching the window, and pressed on its first text box.
        QLineEdit* box = nullptr;
        // A text box handles keys itself before its window sees them, so the keys are tried there
        // too. Hidden boxes are passed over; without a visible one, the window gets the key
        // directly.
        for (QLineEdit* e : w->findChildren<QLineEdit*>()) {
            if (!box && e->isVisible())
                box = e;
        }
        helps = 0;
        press(w, Qt::Key_F1);
        QTest::keyClick(box ? static_cast<QWidget*>(box) : w.data(), Qt::Key_F1);
        // Two presses, one on the window and one on the text box, must each ask for help exactly
        // once.
        EXPECT_EQ(helps, row.help ? 2 : 0) << "F1";
        QTest::keyClick(box ? static_cast<QWidget*>(box) : w.data(), Qt::Key_Escape);
        EXPECT_EQ(w && w->isVisible(), row.esc != EscDoes::Closes) << "Esc on " << (box ? "a text box" : "the window");
        // A window that stayed open gets Esc once more, directly this time, since the text box may
        // have kept the first one from it.
        if (w && w->isVisible()) {
            press(w, Qt::Key_Escape);
            EXPECT_EQ(w && w->isVisible(), row.esc != EscDoes::Closes) << "Esc on the window";
        }
        // Queued before close(), which asks its question while it runs.
        if (row.closeAsks)
            boxes.answer(tarnell::dialogs::Answer::Yes);
        if (w && w->isVisible())
            w->close();
        EXPECT_EQ(Globals::OpenDialogCount, before) << "given back once closed";
        // A window that is already gone leaves a null pointer here, and deleting that does
        // nothing. For the others, the destructor must not give the count back a second time: from
        // 0 it goes to 1 at the load, back to 0 at closing, and must not reach -1.
        delete w.data();
        EXPECT_EQ(Globals::OpenDialogCount, before) << "and not again";
    }
}
