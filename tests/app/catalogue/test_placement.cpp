// Where the catalogue's windows come up: the password dialog in the middle of
// the screen, the others centred on their owner; all of them wholly on the
// screen, also when the owner sits in the screen's corner, partly beyond it.

#include "tests/app/catalogue/catalogtest.h"

#include "app/catalogue/frmconvert.h"
#include "app/catalogue/frmdatabase.h"
#include "app/catalogue/frmimportdata.h"
#include "app/catalogue/frminfo.h"
#include "app/catalogue/frmpassword.h"
#include "app/catalogue/frmprogress.h"

#include <QGuiApplication>
#include <QScreen>

#include <functional>
#include <memory>

using namespace catalogtest;

namespace {

TEST(Placement, EveryWindowLiesWhollyOnTheScreenBesideAnOwnerInItsCorner)
{
    QTemporaryDir dir;
    openShared(catalogueWithInfo(dir, QStringLiteral("discs.kvr"), QStringLiteral("Discs")));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const int before = Globals::OpenDialogCount;
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    struct Case {
        const char* window;
        bool onScreen; // centred on the screen rather than on its owner
        std::function<QWidget*(QWidget*)> open;
    };
    const Case cases[] = {
        {"frmPassword", true, [](QWidget* o) { return new frmPassword(o); }},
        {"frmNewPassword", false, [](QWidget* o) { return new frmNewPassword(o); }},
        {"frmDatabase", false, [](QWidget* o) { return new frmDatabase(o); }},
        {"frmInfo", false, [](QWidget* o) { return frmInfo::load(o); }},
        {"frmProgress", false, [](QWidget* o) { return frmProgress::load(o); }},
        {"frmImportData", false, [](QWidget* o) { return new frmImportData(o); }},
        {"frmConvert", false, [](QWidget* o) { return new frmConvert(QStringLiteral("discs.kvr"), o); }},
    };
    const QPoint places[] = {available.center() - QPoint(250, 150), available.topLeft() - QPoint(150, 100),
                             available.bottomRight() - QPoint(150, 100)};
    for (const QPoint& place : places) {
        owner.move(place);
        for (const Case& c : cases) {
            const std::unique_ptr<QWidget> w(c.open(&owner));
            w->show();
            const QRect frame = w->frameGeometry();
            EXPECT_TRUE(available.contains(frame)) << c.window << " beside an owner at " << place.x() << ","
                                                   << place.y() << ": " << qPrintable(QDebug::toString(frame));
            if (place == places[0]) {
                const QPoint centre = c.onScreen ? available.center() : owner.frameGeometry().center();
                // (centred within the few pixels the window frame adds)
                EXPECT_LE((frame.center() - centre).manhattanLength(), 8) << c.window;
            }
            w->hide();
        }
    }
    resetShared();
    EXPECT_EQ(Globals::OpenDialogCount, before);
}

} // namespace
