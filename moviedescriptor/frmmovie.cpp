/*
 * Shows the fields of a movie block in a fixed-size dialog and builds a new block from them. The
 * constructor keeps two texts per field, the stored one and the one its box shows after loading;
 * BuildBlock compares the box with the second to decide whether the first can go back untouched.
 * The two button handlers record the outcome and allow the close, which closeEvent otherwise
 * refuses. RunMovieDialog reads that outcome once the modal loop ends.
 */
#include "moviedescriptor/frmmovie.h"

#include "platform/core/error.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <optional>

namespace QLXMovieDescriptor {

namespace {

// Twips to pixels of a 96-dpi screen, as the window was designed.
int px(int twips) { return (twips + 7) / 15; }

// Positions are in twips and pass through px, so a top of 225 becomes pixel 15. The table is
// indexed like kFields, not by place on screen: the description is entry 8 but sits lowest, which
// is why the tab order visits 8 last.
struct BoxPlace {
    const char* caption;
    int labelLeft, labelTop;
    int boxTop;
};
// Per field, in block order.
constexpr std::array<BoxPlace, kFieldCount> kPlaces{{
    {"Title:", 705, 270, 225},
    {"Language:", 300, 570, 540},
    {"Length:", 510, 900, 855},
    {"Actor:", 615, 1200, 1170},
    {"Director:", 435, 1500, 1485},
    {"Year:", 675, 1815, 1800},
    {"Color:", 630, 2130, 2115},
    {"Media:", 585, 2445, 2430},
    {"Description:", 210, 3645, 3690},
    {"Sound Type:", 150, 2760, 2745},
    {"Region:", 510, 3060, 3060},
    {"Note:", 660, 3375, 3375},
}};
// The boxes in tab order.
constexpr std::array<int, kFieldCount> kTabOrder{0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 8};

} // namespace

// Comparing with the text shown after loading, not with the stored one, matters because a box can
// alter what it is given. A plot stored with bare LF is read back with CR LF; left alone, it
// equals the shown text and the stored LF version is kept.
QString FieldToStore(const QString& stored, const QString& shown, const QString& current)
{
    return current == shown ? stored : Escape(current);
}

frmMovie::frmMovie(const QString& editText, bool viewOnly, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), editText_(editText)
{
    setWindowTitle(QStringLiteral("Movie Description"));
    setWindowIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSizeF(8.25);
    setFont(tahoma);
    setFixedSize(px(6600), px(6390));

    stored_ = ReadStoredFields(editText_);
    for (int i = 0; i < kFieldCount; ++i) {
        const BoxPlace& p = kPlaces[static_cast<size_t>(i)];
        auto* caption = new QLabel(QString::fromLatin1(p.caption), this);
        caption->adjustSize();
        // Each caption ends about 75 twips left of its box.
        caption->move(std::max(0, px(1140 - 75) - caption->width()), px(p.labelTop));
        const QString value = UnEscape(stored_[static_cast<size_t>(i)]);
        if (i == kDescriptionField) {
            auto* edit = new QPlainTextEdit(this);
            edit->setGeometry(px(1140), px(p.boxTop), px(5100), px(1860));
            edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            edit->setTabChangesFocus(true);
            edit->setPlainText(value);
            edit->setReadOnly(viewOnly);
            boxes_[static_cast<size_t>(i)] = edit;
        } else {
            auto* edit = new QLineEdit(this);
            edit->setGeometry(px(1140), px(p.boxTop), px(5100), px(285));
            // The limit binds typing: a longer stored value is shown whole and
            // may be shortened, never lengthened.
            const int limit = kFields[static_cast<size_t>(i)].typeLimit;
            // This must come before setText, which cuts the text to the maximum length. With a
            // limit of 50 and a stored value of 80 characters the maximum starts at 80.
            edit->setMaxLength(std::max<int>(limit, static_cast<int>(std::min<qsizetype>(value.size(), 32767))));
            edit->setText(value);
            edit->setCursorPosition(0);
            // textEdited fires for the user's edits but not for setText. Each edit lowers the
            // maximum to the new length until the limit is reached: from 80, deleting ten
            // characters makes it 70, and below 50 it stays at 50.
            connect(edit, &QLineEdit::textEdited, edit, [edit, limit](const QString& text) {
                edit->setMaxLength(std::max<int>(limit, static_cast<int>(text.size())));
            });
            edit->setReadOnly(viewOnly);
            boxes_[static_cast<size_t>(i)] = edit;
        }
        // Read back through boxText, as BuildBlock does later, so that an untouched box compares
        // equal.
        shown_[static_cast<size_t>(i)] = boxText(i);
    }

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(px(300), px(5595), px(5985), px(120));

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setGeometry(px(4155), px(5880), px(1020), px(345));
    cancel_ = new QPushButton(viewOnly ? QStringLiteral("&Close") : QStringLiteral("Cancel"), this);
    cancel_->setGeometry(px(5265), px(5880), px(1020), px(345));
    // Neither button is pressed by Enter or Esc.
    for (QPushButton* b : {ok_, cancel_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    ok_->setVisible(!viewOnly);
    connect(ok_, &QPushButton::clicked, this, &frmMovie::Command2_Click);
    connect(cancel_, &QPushButton::clicked, this, &frmMovie::Command1_Click);

    // The chain starts at box 0, the first entry of kTabOrder, so the loop begins with the second.
    QWidget* previous = boxes_[0];
    for (size_t k = 1; k < kTabOrder.size(); ++k) {
        QWidget* next = boxes_[static_cast<size_t>(kTabOrder[k])];
        setTabOrder(previous, next);
        previous = next;
    }
    setTabOrder(previous, ok_);
    setTabOrder(ok_, cancel_);
    boxes_[0]->setFocus();

    // Subtracting the window's own middle from the screen's gives the top left corner; this relies
    // on the size fixed above.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString frmMovie::boxText(int index) const
{
    QWidget* w = boxes_[static_cast<size_t>(index)];
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        // The box keeps lines apart with "\n"; the block with CR LF.
        QString text = plain->toPlainText();
        // CR LF is first reduced to LF; otherwise the next step would turn it into CR CR LF.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return text;
    }
    return static_cast<QLineEdit*>(w)->text();
}

QString frmMovie::BuildBlock() const
{
    StoredFields values;
    for (int i = 0; i < kFieldCount; ++i) {
        const auto k = static_cast<size_t>(i);
        values[k] = FieldToStore(stored_[k], shown_[k], boxText(i));
    }
    return WriteBlock(values);
}

void frmMovie::Command2_Click()
{
    editText_ = BuildBlock();
    // Set before accept(), because closeEvent refuses a close while this is false.
    closing_ = true;
    accept();
}

void frmMovie::Command1_Click()
{
    editCancelled_ = true;
    closing_ = true;
    reject();
}

void frmMovie::keyPressEvent(QKeyEvent* event)
{
    // Esc and Enter press no button here.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmMovie::closeEvent(QCloseEvent* event)
{
    // Only the buttons close the dialog.
    if (closing_)
        event->accept();
    else
        event->ignore();
}

std::optional<QString> RunMovieDialog(const QString& text, bool viewOnly)
{
    try {
        frmMovie dialog(text, viewOnly, QApplication::activeWindow());
        dialog.exec();
        // The flag decides, not the result of exec().
        if (viewOnly || dialog.EditCancelled())
            return std::nullopt;
        return dialog.EditText();
    } catch (const tarnell::Error&) {
        // Keeps its own error number; other standard exceptions become error 5 below.
        throw;
    } catch (const std::exception& e) {
        throw tarnell::Error(5, QStringLiteral("The movie description dialog failed: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace QLXMovieDescriptor
