/*
 * Lets the user edit the search statement before it runs. SearchCriteria::CurrentSearchSQL carries
 * the data both ways: the constructor copies it into the text box, Search writes the box back, and
 * Cancel or closing the frame empties it. Until then it keeps the statement the window opened
 * with, which is what Reset SQL relies on.
 */
#include "app/search/frmsql.h"

#include "app/controls/twips.h"
#include "app/search/criteria.h"
#include "app/windows/windowrules.h"
#include "platform/dialogs/dialogs.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>

frmSQL::frmSQL(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSQL"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("SQL VIEW"));
    setModal(true);
    // Keys reach the window first; Esc does nothing.
    new tarnell::windows::WindowRules(this, {.keyPreview = true});

    const double tx = tarnell::controls::twipsPerPixelX(this);
    const double ty = tarnell::controls::twipsPerPixelY(this);
    Text1 = new QPlainTextEdit(this);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Text1->move(0, 0);
    Text1->setPlainText(SearchCriteria::CurrentSearchSQL);

    Picture1 = new QWidget(this);
    Picture1->setFixedHeight(qRound(465 / ty));
    // The buttons are children of the strip, so the places given in Form_Resize() count from the
    // strip's corner and not from the window's.
    const auto button = [&](const QString& caption) {
        auto* b = new QPushButton(caption, Picture1);
        b->setAutoDefault(false);
        b->resize(qRound(1320 / tx), qRound(330 / ty));
        return b;
    };
    Command1 = button(QStringLiteral("Search"));
    Command2 = button(QStringLiteral("Cancel"));
    Command3 = button(QStringLiteral("Reset SQL"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });

    resize(qRound(8625 / tx), qRound(5760 / ty));
    // A hidden window gets its resize event only when it is shown, so the first placing is done
    // here by hand.
    Form_Resize();
}

void frmSQL::Form_Resize()
{
    // Each step on its own: a window smaller than the strip leaves the rest as it was.
    const double tx = tarnell::controls::twipsPerPixelX(this);
    const int w = width();
    const int h = height();
    const int gap = qRound(30 / tx);
    // The strip sits at the bottom and the text takes the rest: 384 pixels high with a strip of 31
    // gives a text of 353. A window lower than the strip clamps to 0 instead of going negative.
    Picture1->setGeometry(0, std::max(0, h - Picture1->height()), w, Picture1->height());
    Text1->resize(w, std::max(0, h - Picture1->height()));
    const int top = (Picture1->height() - Command1->height()) / 2;
    // Placed from the right, each button starting from the one before, so the order of these three
    // lines matters. With a width of 575, buttons of 88 and a gap of 2, they start at 485, 395 and
    // 305.
    Command1->move(w - Command1->width() - gap, top);
    Command2->move(Command1->x() - Command2->width() - gap, top);
    Command3->move(Command2->x() - Command3->width() - gap, top);
}

void frmSQL::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    Form_Resize();
}

void frmSQL::Command1_Click()
{
    SearchCriteria::CurrentSearchSQL = Text1->toPlainText();
    // done() does not pass through closeEvent(), so the statement stored just before is not
    // cleared again.
    done(QDialog::Accepted);
}

void frmSQL::Command2_Click()
{
    SearchCriteria::CurrentSearchSQL.clear();
    done(QDialog::Rejected);
}

void frmSQL::Command3_Click()
{
    using namespace tarnell::dialogs;
    // Any answer but Cancel puts the text back; edits made in the box since opening are lost then.
    if (msgBox(QStringLiteral("Restore original SQL string?"), Icon::Exclamation, Buttons::OKCancel, {}, this)
        != Answer::Cancel)
        Text1->setPlainText(SearchCriteria::CurrentSearchSQL);
}

void frmSQL::closeEvent(QCloseEvent* e)
{
    // Closed from its frame: no search.
    SearchCriteria::CurrentSearchSQL.clear();
    // The base class turns the close into a reject(), so the caller sees the same result as after
    // Cancel.
    QDialog::closeEvent(e);
}
