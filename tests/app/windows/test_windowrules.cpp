/*
 * Checks the placing arithmetic on plain rectangles first, then attaches WindowRules to real
 * windows and watches what they do on load, key press, close and destruction.
 * Globals::OpenDialogCount is the state the windows share: a counted window adds one when its
 * rules are made and gives it back once, on closing or on destruction. The fixture sets the count
 * to 0 before a test and expects 0 after it, so a window that keeps its count fails the test that
 * made it.
 */
#include "app/windows/windowrules.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace tarnell::windows;

namespace {

// One row of the placing table. The expected rectangle may be smaller than the frame, since a
// frame larger than the available area is cut down to it.
struct Placing {
    const char* what;
    QSize frame;
    QRect centreOn;
    QRect expected;
};

TEST(Placement, CentredOnTheOwnerAndWhollyWithinTheAvailableArea)
{
    // A screen of 1024×600 whose panel takes the top 30 pixels.
    const QRect available(0, 30, 1024, 570);
    // The frame is centred on the owner, then pushed inside the area. In the second row x is 100 +
    // (400 - 300) / 2 = 150. Centring would give y = 400 + (150 - 500) / 2 = 225, but a height of
    // 500 must start at 30 + 570 - 500 = 100 at the latest, so y becomes 100.
    const Placing cases[] = {
        {"room around the owner", {200, 100}, {300, 200, 400, 300}, {400, 300, 200, 100}},
        {"taller than its owner near the bottom", {300, 500}, {100, 400, 400, 150}, {150, 100, 300, 500}},
        {"owner half off the left", {300, 200}, {-300, 100, 400, 300}, {0, 150, 300, 200}},
        {"owner off the right", {300, 200}, {1000, 100, 400, 300}, {724, 150, 300, 200}},
        {"above the panel", {300, 200}, {100, 0, 300, 40}, {100, 30, 300, 200}},
        {"taller than the screen", {400, 800}, {0, 0, 1024, 600}, {312, 30, 400, 570}},
        {"larger both ways", {2000, 900}, {10, 10, 20, 20}, {0, 30, 1024, 570}},
        {"on the screen itself", {1000, 570}, {0, 30, 1024, 570}, {12, 30, 1000, 570}},
    };
    for (const Placing& c : cases) {
        const QRect r = placeWithin(c.frame, c.centreOn, available);
        EXPECT_EQ(r, c.expected) << c.what;
        EXPECT_TRUE(available.contains(r)) << c.what;
    }
}

class Rules_ : public ::testing::Test {
protected:
    void SetUp() override
    {
        Globals::OpenDialogCount = 0;
        // Counts the requests for help instead of showing any.
        Globals::ShowHelp = [this] { ++helps; };
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture object, which is destroyed after the test. Left
        // in place, it would call into a dead object.
        Globals::ShowHelp = nullptr;
        EXPECT_EQ(Globals::OpenDialogCount, 0);
    }
    int helps = 0;
};

// The key may carry modifiers in the same number, as toCombined() gives them, so the two are split
// for the event. sendEvent delivers at once and needs no focus, and Qt passes a key that a control
// ignores on to its parent.
void press(QWidget* to, int key)
{
    QKeyEvent e(QEvent::KeyPress, key & ~Qt::KeyboardModifierMask, Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
    QApplication::sendEvent(to, &e);
}

TEST_F(Rules_, TheCountIsTakenOnLoadAndGivenBackOnceOnEveryWayOfClosing)
{
    struct Way {
        const char* how;
        std::function<void(QDialog&)> close;
    };
    const Way ways[] = {
        {"accept", [](QDialog& d) { d.accept(); }},
        {"reject", [](QDialog& d) { d.reject(); }},
        {"done", [](QDialog& d) { d.done(7); }},
        {"close box", [](QDialog& d) { d.close(); }},
        {"Esc", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"closed twice", [](QDialog& d) { d.close(); d.close(); d.accept(); }},
        {"closed while hidden", [](QDialog& d) { d.hide(); d.close(); }},
    };
    for (const Way& way : ways) {
        // Declared outside the dialog's block, because the callback refers to it for as long as
        // the dialog lives.
        int unloads = 0;
        {
            QDialog d;
            auto* rules = new WindowRules(&d, {.esc = Esc::Closes});
            rules->onUnload([&] { ++unloads; });
            EXPECT_EQ(Globals::OpenDialogCount, 1) << way.how << ": counted on load";
            d.show();
            EXPECT_EQ(Globals::OpenDialogCount, 1) << way.how << ": showing counts nothing more";
            way.close(d);
            EXPECT_EQ(Globals::OpenDialogCount, 0) << way.how;
            EXPECT_EQ(unloads, 1) << way.how;
            EXPECT_TRUE(rules->unloaded()) << way.how;
            // A dialog that has unloaded may be shown and closed again without counting. A second
            // give-back would take the count to -1.
            d.show();
            d.close();
        }
        // Checked once more after the destructor, which must not give back what closing already
        // gave back.
        EXPECT_EQ(Globals::OpenDialogCount, 0) << way.how << ": given back once";
        EXPECT_EQ(unloads, 1) << way.how;
    }
}

TEST_F(Rules_, AWindowThatRefusesToCloseOrEndsWithoutClosing)
{
    // A window that refuses the close stays loaded.
    struct Stubborn : QMainWindow {
        bool refuse = true;
        void closeEvent(QCloseEvent* e) override { refuse ? e->ignore() : e->accept(); }
    };
    int unloads = 0;
    {
        Stubborn w;
        auto* rules = new WindowRules(&w, {});
        rules->onUnload([&] { ++unloads; });
        w.show();
        // close() returns false when the closeEvent ignores the event, and neither the count nor
        // the callback may move then.
        EXPECT_FALSE(w.close());
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(Globals::OpenDialogCount, 1);
        EXPECT_EQ(unloads, 0);
        w.refuse = false;
        EXPECT_TRUE(w.close());
        EXPECT_EQ(Globals::OpenDialogCount, 0);
        EXPECT_EQ(unloads, 1);
    }
    // Ending without being closed gives the count back; the window's own
    // unload work is its destructor's.
    {
        QDialog d;
        auto* rules = new WindowRules(&d, {});
        rules->onUnload([&] { ++unloads; });
        d.show();
    }
    EXPECT_EQ(Globals::OpenDialogCount, 0);
    // Still 1 from the first block: destruction without a close gives the count back but does not
    // run the onUnload callback.
    EXPECT_EQ(unloads, 1);
    // An uncounted window counts nothing, and a window closed on deletion too.
    {
        auto* w = new QMainWindow;
        w->setAttribute(Qt::WA_DeleteOnClose);
        new WindowRules(w, {.counted = false});
        const QPointer<QMainWindow> alive(w);
        w->show();
        EXPECT_EQ(Globals::OpenDialogCount, 0);
        w->close();
        // WA_DeleteOnClose deletes through a posted event, and no event loop runs here, so the
        // deletion has to be sent by hand before the pointer can be checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull());
    }
}

TEST_F(Rules_, F1AndEscAsTheRulesSay)
{
    // The last two fields are the expected outcome: how many times help was asked for, and whether
    // the dialog is gone.
    struct Case {
        const char* what;
        Rules rules;
        bool onControl; // the key is pressed with the focus on a line edit
        int key;
        int helps;
        bool closed;
    };
    // Empty rules ask for help on F1, with or without modifiers, and leave Esc unbound, so a row
    // names only what differs. Unbound has to mean that Esc is held back, since a QDialog closes
    // itself on Esc. ByWindow lets that happen.
    const Case cases[] = {
        {"F1 asks for the help", {}, false, Qt::Key_F1, 1, false},
        {"F1 on a control too", {}, true, Qt::Key_F1, 1, false},
        {"F1 unbound", {.help = false}, true, Qt::Key_F1, 0, false},
        {"Shift+F1", {}, false, (Qt::SHIFT | Qt::Key_F1).toCombined(), 1, false},
        {"Shift+F1 where only F1 asks", {.helpWithModifiers = false}, false, (Qt::SHIFT | Qt::Key_F1).toCombined(), 0, false},
        {"Esc unbound", {}, false, Qt::Key_Escape, 0, false},
        {"Esc unbound on a control", {}, true, Qt::Key_Escape, 0, false},
        {"Esc closes", {.esc = Esc::Closes}, false, Qt::Key_Escape, 0, true},
        {"Esc closes from a control", {.esc = Esc::Closes}, true, Qt::Key_Escape, 0, true},
        {"Esc left to the dialog", {.esc = Esc::ByWindow}, false, Qt::Key_Escape, 0, true},
        {"key preview", {.esc = Esc::Closes, .keyPreview = true}, true, Qt::Key_Escape, 0, true},
    };
    for (const Case& c : cases) {
        helps = 0;
        QDialog d;
        auto* edit = new QLineEdit(&d);
        new WindowRules(&d, c.rules);
        d.show();
        press(c.onControl ? static_cast<QWidget*>(edit) : &d, c.key);
        EXPECT_EQ(helps, c.helps) << c.what;
        EXPECT_EQ(!d.isVisible(), c.closed) << c.what;
        d.close();
    }
    // A bound Esc runs the window's cancel; key preview takes it before a
    // control that would use it.
    struct EscEater : QLineEdit {
        using QLineEdit::QLineEdit;
        int eaten = 0;
        // The event stays accepted when Esc is eaten, so it does not travel on to the dialog. The
        // cast to void gives both branches the same type.
        void keyPressEvent(QKeyEvent* e) override { e->key() == Qt::Key_Escape ? void(++eaten) : QLineEdit::keyPressEvent(e); }
    };
    // Without preview the control gets Esc first and the cancel never runs. With preview the
    // cancel runs once and the control sees nothing.
    for (const bool preview : {false, true}) {
        QDialog d;
        auto* edit = new EscEater(&d);
        int cancels = 0;
        new WindowRules(&d, {.esc = Esc::Closes, .keyPreview = preview, .cancel = [&] { ++cancels; }});
        d.show();
        press(edit, Qt::Key_Escape);
        EXPECT_EQ(cancels, preview ? 1 : 0) << preview;
        EXPECT_EQ(edit->eaten, preview ? 0 : 1) << preview;
        EXPECT_TRUE(d.isVisible()) << "the cancel decides";
        d.close();
    }
}

TEST_F(Rules_, AShownWindowLiesOnItsOwnersScreenEvenWhenTallerThanTheOwner)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    QMainWindow owner;
    // The owner is 120 high and close to the bottom edge, so a dialog nearly as high as the screen
    // cannot stay centred on it vertically. Sideways there is room, which is why the centres must
    // still agree in x below.
    owner.setGeometry(available.left() + 20, available.bottom() - 150, 300, 120);
    owner.show();
    {
        QDialog d(&owner);
        d.resize(200, available.height() - 40);
        new WindowRules(&d, {});
        d.show();
        EXPECT_TRUE(available.contains(d.frameGeometry())) << qPrintable(QDebug::toString(d.frameGeometry()));
        EXPECT_EQ(d.frameGeometry().center().x(), owner.frameGeometry().center().x());
        EXPECT_EQ(d.size(), QSize(200, available.height() - 40));
        d.close();
    }
    // A size remembered from a larger screen is made to fit; one that cannot
    // shrink keeps its title bar on the screen.
    for (const QSize minimum : {QSize(100, 100), QSize(available.width() + 50, available.height() + 50)}) {
        QDialog d(&owner);
        d.setMinimumSize(minimum);
        d.resize(available.width() * 2, available.height() * 2);
        new WindowRules(&d, {.place = tarnell::windows::Place::OnScreen});
        d.show();
        if (minimum.width() < available.width()) {
            EXPECT_TRUE(available.contains(d.frameGeometry())) << qPrintable(QDebug::toString(d.frameGeometry()));
        } else {
            EXPECT_EQ(d.frameGeometry().topLeft(), available.topLeft());
            EXPECT_EQ(d.size(), minimum);
        }
        d.close();
    }
}

} // namespace
