// Where the loan windows come up: centred on their owner, and wholly on the
// screen also when the owner sits in the screen's corner, partly beyond it.

#include "tests/app/loans/loanstest.h"

#include "app/loans/frmaddresses.h"
#include "app/loans/frmimportloaners.h"
#include "app/loans/frmlistloanermedias.h"
#include "app/loans/frmloanhistory.h"
#include "app/loans/frmsetloaner.h"

#include <QGuiApplication>
#include <QScreen>

#include <functional>
#include <memory>

using namespace loanstest;

namespace {

class Placement : public LoansTest {
protected:
    void SetUp() override
    {
        LoansTest::SetUp();
        addDisk(3, QStringLiteral("Three"));
        addLoaner(QStringLiteral("Ann"), QStringLiteral("Lee"));
        Globals::SelectedDiskIDs = QStringLiteral("3");
    }
};

TEST_F(Placement, EveryLoanWindowLiesWhollyOnTheScreenBesideAnOwnerInItsCorner)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    struct Case {
        const char* window;
        std::function<Loans::LoanWindow*(QWidget*)> open;
    };
    const Case cases[] = {
        {"frmAddresses", [](QWidget* o) { return new frmAddresses(o); }},
        {"frmEditAddress", [](QWidget* o) { return new frmEditAddress(o); }},
        {"frmImportLoaners", [](QWidget* o) { return new frmImportLoaners(o); }},
        {"frmListLoanerMedias", [](QWidget* o) { return new frmListLoanerMedias(o); }},
        {"frmLoanHistory", [](QWidget* o) { return new frmLoanHistory(o); }},
        {"frmSetLoaner", [](QWidget* o) { return new frmSetLoaner(o); }},
    };
    // In the middle of the screen, then in two corners, partly beyond them.
    const QPoint places[] = {available.center() - QPoint(150, 100), available.topLeft() - QPoint(150, 100),
                             available.bottomRight() - QPoint(150, 100)};
    for (const QPoint& place : places) {
        owner.move(place);
        for (const Case& c : cases) {
            const std::unique_ptr<Loans::LoanWindow> w(c.open(&owner));
            w->show();
            const QRect frame = w->frameGeometry();
            EXPECT_TRUE(available.contains(frame)) << c.window << " beside an owner at " << place.x() << ","
                                                   << place.y() << ": " << qPrintable(QDebug::toString(frame));
            if (place == places[0]) {
                // (centred within the few pixels the window frame adds)
                EXPECT_LE((frame.center() - owner.frameGeometry().center()).manhattanLength(), 8) << c.window;
            }
            w->close();
        }
    }
}

} // namespace
