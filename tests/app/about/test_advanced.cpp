/*
 * Checks a settings page that fills its widgets from the properties of a selected object and
 * writes them back when changes are applied. SelectionChanged reads the object, the tests then
 * edit widgets found by name, and ApplyChanges is judged by the object's own members. A local
 * QObject offers many matching properties, while the credits scroller lacks most of them, so names
 * without a match are covered too. The last test feeds texts straight to the number parser.
 */
#include "app/about/advanced.h"
#include "app/about/qlxscroller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// A scroller with sinus, render and move settings; it has no SinusAdd.
class SinusScroller : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Text MEMBER Text)
    Q_PROPERTY(double SinusMultiply MEMBER SinusMultiply)
    Q_PROPERTY(double SinusInterval MEMBER SinusInterval)
    Q_PROPERTY(double RenderInterval MEMBER RenderInterval)
    Q_PROPERTY(double MoveInterval MEMBER MoveInterval)
    Q_PROPERTY(double MoveOffset MEMBER MoveOffset)
    Q_PROPERTY(short BorderStyle MEMBER BorderStyle)
    Q_PROPERTY(bool RenderTimer MEMBER RenderTimer)
    Q_PROPERTY(bool ScrollTimer MEMBER ScrollTimer)
    Q_PROPERTY(bool SinusAddTimer MEMBER SinusAddTimer)
    Q_PROPERTY(bool AutoRedraw MEMBER AutoRedraw)
    Q_PROPERTY(int StartLeft MEMBER StartLeft) // a number: its lowest bit ticks the box
    Q_PROPERTY(bool UsePicture MEMBER UsePicture)
    Q_PROPERTY(bool BitBltOnParent MEMBER BitBltOnParent)
    Q_PROPERTY(bool RenderMoves MEMBER RenderMoves)
    Q_PROPERTY(short PaintMode MEMBER PaintMode)
public:
    // The five doubles below all differ, so a field filled from a neighbouring property would show
    // a wrong number.
    QString Text = QStringLiteral("hello");
    double SinusMultiply = 2.5;
    double SinusInterval = 10;
    double RenderInterval = 20;
    double MoveInterval = 30;
    double MoveOffset = 4;
    short BorderStyle = 2;
    bool RenderTimer = true;
    bool ScrollTimer = false;
    bool SinusAddTimer = true;
    bool AutoRedraw = false;
    // Binary 11: the lowest bit ticks the box, and a start value other than 1 lets the test see
    // that the box was written back.
    int StartLeft = 3;
    bool UsePicture = true;
    bool BitBltOnParent = false;
    bool RenderMoves = true;
    short PaintMode = 1;
};

} // namespace

TEST(AdvancedPageTest, ReadsAndWritesSettingsByName)
{
    Advanced page;
    EXPECT_EQ(page.paintMode()->count(), 3);
    EXPECT_EQ(page.paintMode()->itemText(2), QStringLiteral("2 - DrawBehind"));
    // Typed before anything is selected. The object has no property for this field, so filling the
    // page must leave the text alone.
    page.field(QStringLiteral("txtSinusAdd"))->setText(QStringLiteral("keep"));

    SinusScroller control;
    page.SelectionChanged({&control});
    EXPECT_TRUE(page.Changed()) << "filling the fields edits them";
    EXPECT_EQ(page.field(QStringLiteral("txtText"))->text(), QStringLiteral("hello"));
    EXPECT_EQ(page.field(QStringLiteral("txtSinusMultiply"))->text(), QStringLiteral("2.5"));
    EXPECT_EQ(page.field(QStringLiteral("txtMoveOffset"))->text(), QStringLiteral("4"));
    EXPECT_EQ(page.field(QStringLiteral("txtSinusAdd"))->text(), QStringLiteral("keep")) << "a property it lacks";
    EXPECT_EQ(page.box(QStringLiteral("Check1"))->checkState(), Qt::PartiallyChecked) << "border style 2 is greyed";
    EXPECT_TRUE(page.box(QStringLiteral("chkRenderTimer"))->isChecked());
    EXPECT_FALSE(page.box(QStringLiteral("chkScrollTimer"))->isChecked());
    EXPECT_TRUE(page.box(QStringLiteral("chkStartLeft"))->isChecked());
    EXPECT_EQ(page.paintMode()->currentIndex(), 1);

    // A decimal comma, a trailing unit and plain letters go in together, so one ApplyChanges
    // covers three ways of reading a number.
    page.field(QStringLiteral("txtSinusMultiply"))->setText(QStringLiteral("1,5"));
    page.field(QStringLiteral("txtMoveOffset"))->setText(QStringLiteral("12px"));
    page.field(QStringLiteral("txtSinusInterval"))->setText(QStringLiteral("abc"));
    page.box(QStringLiteral("chkScrollTimer"))->setChecked(true);
    page.paintMode()->setCurrentIndex(-1);
    page.ApplyChanges();
    EXPECT_FALSE(page.Changed());
    EXPECT_DOUBLE_EQ(control.SinusMultiply, 1.5) << "a comma reads as the decimal point";
    EXPECT_DOUBLE_EQ(control.MoveOffset, 12) << "the number at the start";
    EXPECT_DOUBLE_EQ(control.SinusInterval, 0) << "no number at the start";
    EXPECT_TRUE(control.ScrollTimer);
    EXPECT_EQ(control.BorderStyle, 2) << "written back as it was shown";
    EXPECT_EQ(control.PaintMode, -1) << "nothing chosen";
    // The 3 was reduced to a tick when it was read, and a tick is stored as 1, so the other bits
    // do not survive an ApplyChanges.
    EXPECT_EQ(control.StartLeft, 1);
}

TEST(AdvancedPageTest, TheCreditsScrollerHasOnlyTextAndBorder)
{
    Advanced page;
    QLXScroller scroller;
    scroller.setText(QStringLiteral("a|b"));
    page.SelectionChanged({&scroller});
    EXPECT_EQ(page.field(QStringLiteral("txtText"))->text(), QStringLiteral("a|b"));
    page.field(QStringLiteral("txtText"))->setText(QStringLiteral("c|d"));
    // A full tick stands for border style 1, as the half tick stood for 2 in the test above.
    page.box(QStringLiteral("Check1"))->setCheckState(Qt::Checked);
    page.ApplyChanges();
    EXPECT_EQ(scroller.Text(), QStringLiteral("c|d"));
    EXPECT_EQ(scroller.BorderStyle(), 1);
}

TEST(AdvancedPageTest, NumbersAreReadFromTheStart)
{
    // Only a number at the very start counts, after an optional space. "1,5" gives 1 here,
    // although ApplyChanges stored 1.5 from the same text, so the comma has to be turned into a
    // point outside this function.
    const struct {
        const char* text;
        double value;
    } cases[] = {{"12px", 12}, {" 3.25", 3.25}, {"-2e2", -200}, {".5", 0.5}, {"abc", 0}, {"", 0}, {"1,5", 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Advanced::numberAtStart(QLatin1String(c.text)), c.value) << c.text;
}

#include "test_advanced.moc"
