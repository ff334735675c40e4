// The movie description dialog: what it shows, what OK writes (untouched
// fields byte for byte, changed ones escaped), Cancel and Close, view-only
// mode, the keys and limits, and the dialog run modally through the plug-in's
// members.

#include "moviedescriptor/descriptor.h"
#include "moviedescriptor/frmmovie.h"
#include "moviedescriptor/movieblock.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace QLXMovieDescriptor;

namespace {

// Drives the movie dialog both directly and through the plug-in object. The direct tests construct
// frmMovie from a stored text, act on its boxes and buttons, and compare BuildBlock or EditText
// with the exact bytes expected. The last test calls Descriptor's members, which block while the
// dialog is open, so the action on the dialog has to be queued before each call. Boxes are reached
// by field index; the description is a multi-line box and needs its own accessor, because the cast
// to a line edit gives null for it.
QLineEdit* line(const frmMovie& d, int i) { return qobject_cast<QLineEdit*>(d.box(i)); }
QPlainTextEdit* plot(const frmMovie& d) { return qobject_cast<QPlainTextEdit*>(d.box(kDescriptionField)); }

// Each part covers one rule: a LANGUAGE of 100 characters is over the typing limit of 50, the
// description holds line breaks and escaped brackets, and NOTE consists of spaces alone. The
// literal is split after \x01 because the "d" of "dream" would otherwise be read as another hex
// digit.
const QString kBlock = QStringLiteral("<QLXMovieDescriptor>\r\n<TITLE>Brazil</TITLE>\r\n<LANGUAGE>") + QString(100, QLatin1Char('l'))
                       + QStringLiteral("</LANGUAGE>\r\n<DESCRIPTION>Line one\r\n\x01" "dream\x02\r\nLine three</DESCRIPTION>\r\n"
                                        "<NOTE>  </NOTE>\r\n</QLXMovieDescriptor>");

// Runs act on the modal dialog once it is up.
void whenShown(const std::function<void(frmMovie&)>& act)
{
    // A zero timer fires once events are processed again, which here happens inside the dialog's
    // own modal loop. Each call serves one dialog, so it must be repeated before every blocking
    // call.
    QTimer::singleShot(0, [act] {
        auto* d = qobject_cast<frmMovie*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        act(*d);
    });
}

} // namespace

TEST(MovieDialog, ShowsTheFieldsUnescapedAndWritesUntouchedOnesBackExactly)
{
    frmMovie d(kBlock, false);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Movie Description"));
    EXPECT_EQ(line(d, 0)->text(), QStringLiteral("Brazil"));
    EXPECT_EQ(line(d, 1)->text().size(), 100); // whole, beyond the 50 characters one may type
    // The box shows each stored CR LF as a single newline, and the control characters as angle
    // brackets.
    EXPECT_EQ(plot(d)->toPlainText(), QStringLiteral("Line one\n<dream>\nLine three"));
    EXPECT_EQ(line(d, 11)->text(), QStringLiteral("  "));
    EXPECT_TRUE(line(d, 5)->text().isEmpty());
    // Nothing changed: the same bytes come back.
    EXPECT_EQ(d.BuildBlock(), kBlock);
}

TEST(MovieDialog, TypedValuesAreEscapedAndLimited)
{
    frmMovie d(QStringLiteral("old text without a block"), false);
    d.show();
    for (int i = 0; i < kFieldCount; ++i) {
        if (i == kDescriptionField)
            EXPECT_TRUE(plot(d)->toPlainText().isEmpty());
        else
            EXPECT_TRUE(line(d, i)->text().isEmpty()) << i;
    }
    line(d, 0)->setFocus();
    QTest::keyClicks(line(d, 0), QStringLiteral("A <b> c"));
    QTest::keyClicks(line(d, 5), QString(60, QLatin1Char('9'))); // YEAR takes 50
    QTest::keyClicks(line(d, 3), QString(260, QLatin1Char('a'))); // ACTOR takes 250
    plot(d)->setPlainText(QStringLiteral("one\ntwo"));
    EXPECT_EQ(line(d, 5)->text().size(), 50);
    EXPECT_EQ(line(d, 3)->text().size(), 250);
    // The block follows field order, not typing order: ACTOR (3) stands before YEAR (5) although
    // it was typed later. Empty fields leave no element, the newline in the plot becomes CR LF,
    // and the old text is dropped.
    EXPECT_EQ(d.BuildBlock(), QStringLiteral("<QLXMovieDescriptor>\r\n<TITLE>A \x01" "b\x02 c</TITLE>\r\n<ACTOR>")
                                  + QString(250, QLatin1Char('a')) + QStringLiteral("</ACTOR>\r\n<YEAR>")
                                  + QString(50, QLatin1Char('9'))
                                  + QStringLiteral("</YEAR>\r\n<DESCRIPTION>one\r\ntwo</DESCRIPTION>\r\n</QLXMovieDescriptor>"));
}

TEST(MovieDialog, ALongStoredValueMayBeShortenedButNotLengthened)
{
    frmMovie d(kBlock, false);
    d.show();
    QLineEdit* language = line(d, 1);
    language->setFocus();
    // Moves the cursor to the end without selecting, so that each Backspace removes one character
    // and not the whole value.
    language->end(false);
    QTest::keyClick(language, Qt::Key_X); // refused: already past the limit
    EXPECT_EQ(language->text().size(), 100);
    QTest::keyClick(language, Qt::Key_Backspace);
    QTest::keyClick(language, Qt::Key_Backspace);
    EXPECT_EQ(language->text().size(), 98);
    QTest::keyClick(language, Qt::Key_X); // the box now keeps what is left
    EXPECT_EQ(language->text().size(), 98);
    EXPECT_TRUE(d.BuildBlock().contains(QStringLiteral("<LANGUAGE>") + QString(98, QLatin1Char('l')) + QStringLiteral("</LANGUAGE>")));
}

TEST(MovieDialog, EnterAndEscPressNoButtonAndTheTitleBarCannotCloseIt)
{
    frmMovie d(kBlock, false);
    d.show();
    EXPECT_FALSE(d.okButton()->isDefault());
    EXPECT_FALSE(d.cancelButton()->autoDefault());
    // By default a QDialog closes on Escape and clicks its default button on Return; neither may
    // happen here.
    QTest::keyClick(&d, Qt::Key_Escape);
    QTest::keyClick(line(d, 0), Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
    // close() sends the same close event as the title bar, and the dialog has to refuse it.
    d.close();
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.EditCancelled());
    QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.EditCancelled());
    EXPECT_EQ(d.EditText(), kBlock);
}

TEST(MovieDialog, ViewOnlyLocksTheBoxes)
{
    frmMovie d(kBlock, true);
    // The dialog has not been shown yet, so isVisible() would be false for any button.
    // isVisibleTo() tells whether this one was hidden on its own account.
    EXPECT_FALSE(d.okButton()->isVisibleTo(&d));
    EXPECT_EQ(d.cancelButton()->text(), QStringLiteral("&Close"));
    for (int i = 0; i < kFieldCount; ++i) {
        if (i == kDescriptionField)
            EXPECT_TRUE(plot(d)->isReadOnly());
        else
            EXPECT_TRUE(line(d, i)->isReadOnly()) << i;
    }
    d.show();
    QTest::keyClicks(line(d, 0), QStringLiteral("zz"));
    EXPECT_EQ(line(d, 0)->text(), QStringLiteral("Brazil"));
}

TEST(MovieDialog, EditDescriptionRoundTripsThroughThePluginObject)
{
    Descriptor plugin;
    // OK on an untouched block, then again: every byte stays.
    bool cancel = false;
    whenShown([](frmMovie& d) { QTest::mouseClick(d.okButton(), Qt::LeftButton); });
    const QString first = plugin.EditDescription(kBlock, cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(first, kBlock);
    // In view-only mode the cancel button is the one labelled Close, so the same accessor ends
    // ShowDescription.
    whenShown([](frmMovie& d) { QTest::mouseClick(d.cancelButton(), Qt::LeftButton); });
    plugin.ShowDescription(first);
    whenShown([](frmMovie& d) {
        line(d, 5)->setText(QStringLiteral("1985"));
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
    });
    const QString second = plugin.EditDescription(QStringLiteral("prefix ") + first + QStringLiteral(" suffix"), cancel);
    EXPECT_FALSE(cancel);
    QString expected = kBlock;
    // YEAR is field 5 and DESCRIPTION field 8, with nothing stored between them, so the new
    // element lands directly before the description.
    expected.replace(QStringLiteral("<DESCRIPTION>"), QStringLiteral("<YEAR>1985</YEAR>\r\n<DESCRIPTION>"));
    EXPECT_EQ(second, expected); // text around the block is gone

    // Cancel: the empty text and Cancel True.
    whenShown([](frmMovie& d) {
        line(d, 0)->setText(QStringLiteral("changed"));
        QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    });
    // The changed title is thrown away, and the caller gets neither the edit nor the old block
    // back; the flag is what marks the cancel.
    EXPECT_EQ(plugin.EditDescription(second, cancel), QString());
    EXPECT_TRUE(cancel);

    // Every box empty: the two markers alone.
    cancel = false;
    whenShown([](frmMovie& d) {
        for (int i = 0; i < kFieldCount; ++i) {
            if (i == kDescriptionField)
                plot(d)->clear();
            else
                line(d, i)->clear();
        }
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
    });
    // Clearing everything and pressing OK still yields a block, unlike Cancel, which returns an
    // empty text.
    EXPECT_EQ(plugin.EditDescription(kBlock, cancel), QStringLiteral("<QLXMovieDescriptor>\r\n</QLXMovieDescriptor>"));
}
