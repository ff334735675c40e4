// The cover maker window on the offscreen platform, over a real catalogue: its
// pages and messages, the template list and the remembered template, the
// preview and its files, and printing the picked disks to PDF.

#include "app/catalogue/globals.h"
#include "app/covers/coverfolders.h"
#include "app/covers/coverhooks.h"
#include "app/covers/coverpreview.h"
#include "app/covers/frmcovers.h"
#include "app/pluginhost/kvrdata.h"
#include "app/shared/shared.h"
#include "app/toolkit/metafile.h"
#include "platform/report/printoutput.h"
#include "platform/settings/settingsstore.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/app/covers/coverstest.h"
#include "tests/app/toolkit/wmfbytes.h"
#include "tests/support/progressivejpeg.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace catalogtest;
using namespace coverstest;
using tarnell::SettingsStore;
using tarnell::dialogs::Answer;
using tarnell::dialogs::Icon;
using tarnell::test::ScriptedDialogs;

namespace {

constexpr qint64 kPreviewBudget = 16 * 1024 * 1024;

// Scripted boxes, and a print dialog that, when accepted, points the printer
// at a PDF file as a user choosing "print to file" would.
class PrintToPdf : public ScriptedDialogs {
public:
    explicit PrintToPdf(QString pdf) : pdf_(std::move(pdf)) {}
    bool print(QPrinter& printer, QWidget* owner) override
    {
        const bool accepted = ScriptedDialogs::print(printer, owner);
        if (accepted) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setOutputFileName(pdf_);
        }
        return accepted;
    }

private:
    QString pdf_;
};

// Scripted boxes, and a print dialog that, when accepted, leaves the printer
// printing to a printer, on A4.
class PrintToPrinter : public ScriptedDialogs {
public:
    bool print(QPrinter& printer, QWidget* owner) override
    {
        const bool accepted = ScriptedDialogs::print(printer, owner);
        if (accepted) {
            printer.setOutputFileName(QString());
            printer.setPageSize(QPageSize(QPageSize::A4));
        }
        return accepted;
    }
};

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& pdf)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool pdfLandscape(const QString& pdf)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"))
                                          .match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() && m.captured(1).toDouble() > m.captured(2).toDouble();
}

QString coverTemplate(double width, double height)
{
    return QStringLiteral("box:0,0,%1,%2,1,000000,FFFFFF,0;\r\ntext:10,10,000000,0,Arial,14,1,0,Cover of %title%;\r\n")
        .arg(width)
        .arg(height);
}

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(SettingsStore::forApp().filePath());
        MainState::AppName = QStringLiteral("Tarnell");
        user = dir.filePath(QStringLiteral("user/"));
        program = dir.filePath(QStringLiteral("program/"));
        QDir().mkpath(user);
        QDir().mkpath(program);
        folders = std::make_unique<Covers::ScopedCoverFolders>(QStringList{user, program});
        writeFile(program + QStringLiteral("A back.ctp"), coverTemplate(120, 120).toUtf8());
        writeFile(program + QStringLiteral("b front.ctp"), "line:0,0,10,10,1,000000,0;");
        writeFile(user + QStringLiteral("b front.ctp"), coverTemplate(120, 120).toUtf8());
        writeFile(program + QStringLiteral("c label.CTP"), coverTemplate(118, 118).toUtf8());
        writeFile(program + QStringLiteral("notes.txt"), "not a template");

        catalogue = newCatalogue(dir);
        openShared(catalogue);
        db().exec(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, CatID) VALUES (12, 1012, 'A/B: <best>', 1), "
                                 "(1, 1001, 'First', 1), (7, 1007, 'Holiday 2003', 1)"));
        Covers::MainWindow.GetKVRDataObjects = [this](bool fileData) {
            return KvrData::GetKVRDataObjects(db(), fileData, {}, catalogue, QStringLiteral("Discs"));
        };
        Covers::MainWindow.GetKVRDataObject = [](qint32 id, bool fileData) {
            return KvrData::GetKVRDataObject(db(), id, fileData, {});
        };
    }
    void TearDown() override
    {
        Covers::MainWindow = {};
        resetShared();
    }

    static QStringList entries(const frmCovers& w)
    {
        QStringList out;
        for (int i = 0; i < w.List1->count(); ++i)
            out << w.List1->item(i)->text();
        return out;
    }
    static QStringList templates(const frmCovers& w)
    {
        QStringList out;
        for (int i = 0; i < w.Combo1->count(); ++i)
            out << w.Combo1->itemText(i);
        return out;
    }
    static void select(frmCovers& w, std::initializer_list<int> rows)
    {
        for (int r : rows)
            w.List1->item(r)->setSelected(true);
    }
    static QString savedTemplate() { return SettingsStore::forApp().value(QStringLiteral("General"), QStringLiteral("CoverMakerTemplate")); }
    // Waits while the preview is drawn, off the window's thread.
    static bool previewDone(const frmCovers& w)
    {
        return QTest::qWaitFor([&] { return !w.isDrawing(); }, 120000);
    }
    // Waits while the covers are checked and printed, off the window's thread.
    static bool printDone(const frmCovers& w)
    {
        return QTest::qWaitFor([&] { return !w.isPrinting(); }, 120000);
    }

    QTemporaryDir dir;
    QString user, program, catalogue;
    std::unique_ptr<Covers::ScopedCoverFolders> folders;
};

} // namespace

TEST_F(WizardTest, PagesSelectionAndTheTemplateList)
{
    ScriptedDialogs dialogs;
    const int dialogsBefore = Globals::OpenDialogCount;
    {
        frmCovers w;
        EXPECT_EQ(Globals::OpenDialogCount, dialogsBefore + 1);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tarnell - Cover Maker"));
        EXPECT_FALSE(w.isLoading());
        EXPECT_EQ(entries(w), (QStringList{QStringLiteral("0001 - First"), QStringLiteral("0007 - Holiday 2003"),
                                           QStringLiteral("0012 - A/B: <best>")}));
        EXPECT_EQ(w.wizardPage(), 0);
        EXPECT_EQ(w.Label1->text(), QStringLiteral("Select the disc(s) you want to make covers for:"));
        EXPECT_EQ(w.Command1[1]->text(), QStringLiteral("Next >>"));
        EXPECT_TRUE(w.Command1[1]->isEnabled());
        EXPECT_FALSE(w.Command1[2]->isEnabled());
        EXPECT_FALSE(w.mnuSaveAs->isEnabled());
        EXPECT_EQ(w.Label3->text(), QStringLiteral("0 disc(s) selected."));
        // Sorted without regard to case; the user's "b front" hides the program's.
        EXPECT_EQ(templates(w), (QStringList{QStringLiteral("A back"), QStringLiteral("b front"), QStringLiteral("c label")}));
        EXPECT_EQ(w.Combo1->itemData(1).toString(), user + QStringLiteral("b front.ctp"));
        EXPECT_EQ(w.Combo1->currentIndex(), -1);

        dialogs.answer(Answer::OK);
        w.Command1_Click(1);
        EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("Please select one or more titles!")});
        EXPECT_EQ(dialogs.shown().back().icon, Icon::Exclamation);
        EXPECT_EQ(w.wizardPage(), 0);

        select(w, {0, 2});
        w.List1->setCurrentRow(1, QItemSelectionModel::NoUpdate);
        EXPECT_EQ(w.Label3->text(), QStringLiteral("2 disc(s) selected."));
        w.Command1_Click(1);
        ASSERT_TRUE(previewDone(w));
        EXPECT_EQ(w.wizardPage(), 1);
        EXPECT_EQ(w.Label1->text(), QStringLiteral("Select template:"));
        EXPECT_EQ(w.Command1[1]->text(), QStringLiteral("Print..."));
        EXPECT_TRUE(w.Command1[2]->isEnabled());
        EXPECT_TRUE(w.List1->isHidden());
        EXPECT_FALSE(w.Combo1->isHidden());
        // No template was remembered: the first is drawn and remembered.
        EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("A back"));
        EXPECT_EQ(savedTemplate(), QStringLiteral("A back"));
        EXPECT_TRUE(w.mnuSaveAs->isEnabled());
        EXPECT_TRUE(w.mnuPreview->isEnabled());
        // The preview is 120 mm wide at 96 dpi, one pixel more, and shows the current disk.
        EXPECT_EQ(w.Preview->picture().size(), QSize(455, 455));
        EXPECT_EQ(w.PicPrinter().size(), QSize(455, 455));
        EXPECT_NE(w.Preview->picture().pixelColor(0, 100), QColor(Qt::white));

        w.Combo1->setCurrentIndex(2);
        ASSERT_TRUE(previewDone(w));
        EXPECT_EQ(savedTemplate(), QStringLiteral("c label"));
        EXPECT_EQ(w.Preview->picture().size(), QSize(447, 447));

        w.Command1_Click(2);
        EXPECT_EQ(w.wizardPage(), 0);
        EXPECT_EQ(w.List1->selectedItems().size(), 2);
        EXPECT_EQ(w.Label3->text(), QStringLiteral("2 disc(s) selected."));
    }
    EXPECT_EQ(Globals::OpenDialogCount, dialogsBefore);
    EXPECT_TRUE(dialogs.allAnswered());
}

TEST_F(WizardTest, KeysZoomAndTheWindowsSettings)
{
    ScriptedDialogs dialogs;
    SettingsStore::forApp().setValue(QStringLiteral("CoverMakerTemplate"), QStringLiteral("ZoomWindow"), QStringLiteral("0"));
    frmCovers w;
    EXPECT_FALSE(w.Check1->isChecked());
    EXPECT_TRUE(w.Preview->zoomFromOriginal());
    w.show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &esc);
    EXPECT_TRUE(w.isVisible()); // Esc is not bound
    int helped = 0;
    Globals::ShowHelp = [&] { ++helped; };
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&w, &f1);
    EXPECT_EQ(helped, 1);
    QKeyEvent shiftF1(QEvent::KeyPress, Qt::Key_F1, Qt::ShiftModifier);
    QApplication::sendEvent(&w, &shiftF1);
    EXPECT_EQ(helped, 1) << "only F1 without a modifier asks for the help here";
    Globals::ShowHelp = nullptr;

    select(w, {1});
    w.Command1_Click(1);
    ASSERT_TRUE(previewDone(w));
    // Ctrl+A selects every disk, also while the list is hidden.
    for (QAction* a : w.actions())
        if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_A))
            a->trigger();
    EXPECT_EQ(w.List1->selectedItems().size(), 3);
    EXPECT_EQ(w.Label3->text(), QStringLiteral("3 disc(s) selected."));
    w.Command4[0]->click();
    EXPECT_EQ(w.Preview->zoom(), 50);
    EXPECT_EQ(w.Preview->shownSize(), QSize(227, 227));
    w.Check1->click();
    EXPECT_TRUE(w.Check1->isChecked());
    EXPECT_FALSE(w.Preview->zoomFromOriginal());
    w.close();
    EXPECT_EQ(SettingsStore::forApp().value(QStringLiteral("CoverMakerTemplate"), QStringLiteral("ZoomWindow")),
              QStringLiteral("1"));
}

TEST_F(WizardTest, OpensWhollyOnTheScreenWithItsButtonsReachable)
{
    ScriptedDialogs dialogs;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* owner;
        QRect geometry;
    } owners[] = {
        {"a main window filling the screen", available},
        {"a small main window in the bottom right corner",
         QRect(available.right() - 300, available.bottom() - 200, 300, 200)},
    };
    for (const auto& o : owners) {
        QMainWindow main;
        main.setGeometry(o.geometry);
        main.show();
        frmCovers w(&main);
        w.show();
        const QRect frame = w.frameGeometry();
        EXPECT_TRUE(available.contains(frame)) << o.owner << ": " << qPrintable(QDebug::toString(frame));
        EXPECT_LE(frame.width(), 1024) << "it fits a 1024 x 600 screen";
        EXPECT_LE(frame.height(), 600) << "it fits a 1024 x 600 screen";
        for (const QPushButton* b : w.findChildren<QPushButton*>()) {
            if (!b->isVisible())
                continue;
            const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
            EXPECT_TRUE(available.contains(onScreen)) << o.owner << ": " << qPrintable(b->text());
        }
        w.close();
    }
}

TEST_F(WizardTest, TheTemplateIsRememberedByItsExactName)
{
    ScriptedDialogs dialogs;
    writeFile(program + QStringLiteral("disc12.ctp"), coverTemplate(50, 50).toUtf8());
    writeFile(program + QStringLiteral("disc#2.ctp"), coverTemplate(60, 60).toUtf8());
    const struct {
        const char* saved;
        int current;
    } cases[] = {{"disc#2", 3}, {"disc12", 4}, {"DISC12", -1}, {"disc*", -1}, {"gone", -1}, {"", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        SettingsStore::forApp().setValue(QStringLiteral("General"), QStringLiteral("CoverMakerTemplate"),
                                         QString::fromLatin1(c.saved));
        frmCovers w;
        EXPECT_EQ(w.Combo1->currentIndex(), c.current);
        // The template list's change during loading draws nothing and writes nothing.
        EXPECT_EQ(savedTemplate(), QString::fromLatin1(c.saved));
        EXPECT_TRUE(w.Preview->picture().isNull());
    }
}

TEST_F(WizardTest, TemplateErrorsAndMissingFiles)
{
    ScriptedDialogs dialogs;
    writeFile(program + QStringLiteral("broken.ctp"), "line:0,0,x,0,1,000000,0;");
    frmCovers w;
    select(w, {0});
    w.Command1_Click(1);
    ASSERT_TRUE(previewDone(w));
    ASSERT_EQ(savedTemplate(), QStringLiteral("A back"));
    const QImage before = w.Preview->picture();
    dialogs.answer(Answer::OK);
    w.Combo1->setCurrentIndex(w.Combo1->findText(QStringLiteral("broken")));
    ASSERT_TRUE(previewDone(w));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().front().startsWith(QStringLiteral("Script error:\r\n(Type mismatch. CODE 13)")));
    EXPECT_EQ(dialogs.shown().front().icon, Icon::Critical);
    EXPECT_EQ(savedTemplate(), QStringLiteral("A back")); // not written
    EXPECT_EQ(w.Preview->picture(), before);

    // A template removed since the list was read: nothing shown, the name remembered.
    QFile::remove(program + QStringLiteral("c label.CTP"));
    w.Combo1->setCurrentIndex(w.Combo1->findText(QStringLiteral("c label")));
    EXPECT_EQ(savedTemplate(), QStringLiteral("c label"));
    EXPECT_EQ(w.Preview->picture(), before);

    // A template that measures fine but cannot be drawn for a disk: the unknown
    // placeholder stays, so the jump is taken, and its label is missing.
    writeFile(program + QStringLiteral("late.ctp"), "text:1,1,000000,0,Arial,10,0,0,x;\r\njumpifblank:{%nothing%|gone}\r\n");
    frmCovers other;
    select(other, {0});
    other.List1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    other.Command1_Click(1);
    ASSERT_TRUE(previewDone(other));
    ASSERT_EQ(other.Combo1->currentText(), QStringLiteral("A back"));
    const QImage drawn = other.Preview->picture();
    ASSERT_FALSE(drawn.isNull());
    dialogs.answer(Answer::OK).answer(Answer::OK);
    other.Combo1->setCurrentIndex(other.Combo1->findText(QStringLiteral("late")));
    ASSERT_TRUE(previewDone(other));
    const QStringList shown = dialogs.messages().mid(1);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("SCRIPT ERROR!\r\nLabel not defined!\r\n2: jumpifblank:{%nothing%|gone}"));
    EXPECT_EQ(shown[1], QStringLiteral("Unable to generate preview!"));
    EXPECT_EQ(other.Preview->picture(), drawn); // the old preview stays
    EXPECT_EQ(savedTemplate(), QStringLiteral("late"));
    EXPECT_TRUE(other.mnuSaveAs->isEnabled());
    EXPECT_TRUE(dialogs.allAnswered());
}

TEST_F(WizardTest, ACoverFarLargerThanThePaperIsPreviewedWithinThePixelBudget)
{
    // 1500 mm square: 5670 pixels a side at 96 dpi, 128 MB a copy.
    writeFile(program + QStringLiteral("vast.ctp"),
              "box:0,0,1500,1500,1,000000,FFFFFF,0;\r\nbox:1480,1480,1500,1500,1,FF0000,FF0000,0;\r\n");
    ScriptedDialogs dialogs;
    frmCovers w;
    w.show();
    select(w, {0});
    w.List1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    w.Command1_Click(1);
    w.Combo1->setCurrentIndex(w.Combo1->findText(QStringLiteral("vast")));
    ASSERT_TRUE(previewDone(w));
    const QImage& cover = w.PicPrinter();
    ASSERT_FALSE(cover.isNull());
    EXPECT_LE(qint64(cover.width()) * cover.height(), kPreviewBudget);
    EXPECT_GT(qint64(cover.width()) * cover.height(), kPreviewBudget / 2);
    EXPECT_EQ(cover.width(), cover.height());
    // The whole cover, drawn smaller: the red corner is there, the middle white.
    EXPECT_EQ(cover.pixelColor(cover.width() - 3, cover.height() - 3), QColor(Qt::red));
    EXPECT_EQ(cover.pixelColor(cover.width() / 2, cover.height() / 2), QColor(Qt::white));
    EXPECT_EQ(w.Preview->picture().cacheKey(), cover.cacheKey()) << "the preview shows the one picture";

    // Zoomed to 150 % of the picture and scrolled to its corner, the window shows the red corner.
    w.Check1->click();
    ASSERT_TRUE(w.Preview->zoomFromOriginal());
    w.Command4[2]->click();
    const QSize shown = w.Preview->shownSize();
    EXPECT_EQ(shown.width(), cover.width() * 3 / 2);
    w.Preview->ensureVisible(shown.width() - 1, shown.height() - 1, 0, 0);
    QApplication::processEvents();
    const QImage visible = w.Preview->viewport()->grab().toImage();
    ASSERT_FALSE(visible.isNull());
    const QPoint corner(visible.width() - 4, visible.height() - 4);
    EXPECT_EQ(visible.pixelColor(corner), QColor(Qt::red));
    EXPECT_EQ(w.Preview->picture().cacheKey(), cover.cacheKey());
    EXPECT_TRUE(dialogs.allAnswered());
}

TEST_F(WizardTest, SavingAndOpeningThePreview)
{
    ScriptedDialogs dialogs;
    tarnell::test::RecordingLauncher launcher;
    frmCovers w;
    select(w, {2});
    w.List1->setCurrentRow(2, QItemSelectionModel::NoUpdate);
    w.Command1_Click(1);
    ASSERT_TRUE(previewDone(w));

    const QString jpg = dir.filePath(QStringLiteral("x.jpg"));
    dialogs.answerFile(jpg);
    EXPECT_TRUE(w.SavePreview(QString()));
    const auto& request = dialogs.shown().back().file;
    EXPECT_EQ(request.title, QStringLiteral("Save preview as:"));
    EXPECT_EQ(request.filter, QStringLiteral("Windows Bitmap (*.bmp)|*.bmp"));
    EXPECT_TRUE(request.save);
    EXPECT_EQ(request.flags, 2);
    EXPECT_EQ(request.defaultName, QStringLiteral("A back_[0012 - A-B. -best-]_preview.bmp"));
    const QImage saved(jpg + QStringLiteral(".bmp"), "BMP");
    EXPECT_EQ(saved.size(), QSize(455, 455));
    EXPECT_FALSE(QFile::exists(jpg));

    // "x.jpg" again: the dialog asked about x.jpg, so x.jpg.bmp is asked about here.
    writeFile(jpg + QStringLiteral(".bmp"), "keep me");
    dialogs.answerFile(jpg).answer(Answer::No);
    EXPECT_FALSE(w.SavePreview(QString()));
    EXPECT_EQ(dialogs.shown().back().buttons, tarnell::dialogs::Buttons::YesNo);
    EXPECT_TRUE(dialogs.messages().back().contains(QStringLiteral("x.jpg.bmp")));
    QFile kept(jpg + QStringLiteral(".bmp"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    kept.close();
    dialogs.answerFile(jpg).answer(Answer::Yes);
    EXPECT_TRUE(w.SavePreview(QString()));
    EXPECT_EQ(QImage(jpg + QStringLiteral(".bmp"), "BMP").size(), QSize(455, 455));

    // A name ending in .BMP keeps it; a cancelled dialog writes nothing.
    dialogs.answerFile(dir.filePath(QStringLiteral("Cover.BMP")));
    EXPECT_TRUE(w.SavePreview(QString()));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Cover.BMP"))));
    dialogs.answerFile(QString());
    EXPECT_FALSE(w.SavePreview(QString()));

    // A write that fails is reported, and "Open Preview..." then opens nothing.
    const size_t before = dialogs.shown().size();
    dialogs.answerFile(dir.filePath(QStringLiteral("no/such/folder/p.bmp"))).answer(Answer::OK);
    EXPECT_FALSE(w.SavePreview(QString()));
    ASSERT_EQ(size_t(dialogs.shown().size()), before + 2);
    EXPECT_EQ(dialogs.shown().back().icon, Icon::Critical);
    EXPECT_TRUE(dialogs.messages().back().contains(QStringLiteral("Code ")));

    // Opened twice: replaced without a question, in the cache folder.
    w.mnuPreview_Click();
    w.mnuPreview_Click();
    const QString preview = Covers::PreviewPath();
    EXPECT_TRUE(preview.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
    EXPECT_EQ(QImage(preview, "BMP").size(), QSize(455, 455));
    ASSERT_EQ(launcher.opened.size(), 2);
    EXPECT_EQ(launcher.opened.front(), QUrl::fromLocalFile(preview));
    EXPECT_TRUE(dialogs.allAnswered());
}

TEST_F(WizardTest, LoadingWithoutDataObjectsOrCatalogue)
{
    ScriptedDialogs dialogs;
    Covers::MainWindow = {};
    dialogs.answer(Answer::OK);
    {
        frmCovers w;
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.shown().front().icon, Icon::Exclamation);
        EXPECT_FALSE(w.isLoading()); // cleared on every way out of loading
        EXPECT_EQ(w.List1->count(), 0);
    }
    Globals::CurrentCatalogPath = dir.filePath(QStringLiteral("gone.kvr"));
    frmCovers w;
    EXPECT_EQ(w.List1->count(), 0);
    EXPECT_FALSE(w.Command1[1]->isEnabled());
}

TEST_F(WizardTest, PrintingThePickedDisksToPdf)
{
    writeFile(program + QStringLiteral("wide.ctp"), coverTemplate(250, 150).toUtf8());
    const QString pdf = dir.filePath(QStringLiteral("covers.pdf"));
    PrintToPdf dialogs(pdf);
    frmCovers w;
    w.show();
    select(w, {0, 1, 2});
    w.Command1_Click(1);
    w.Combo1->setCurrentIndex(w.Combo1->findText(QStringLiteral("wide")));
    ASSERT_TRUE(previewDone(w));
    dialogs.answerPrint(true);
    w.Command1_Click(1);
    ASSERT_TRUE(printDone(w));
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.result(), QDialog::Accepted); // the window closes after the job
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(pdfPages(pdf), 3);
    EXPECT_TRUE(pdfLandscape(pdf)); // 250 mm is wider than A4 in portrait
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    const qsizetype first = text.indexOf(QStringLiteral("Cover of First"));
    const qsizetype second = text.indexOf(QStringLiteral("Cover of Holiday 2003"));
    const qsizetype third = text.indexOf(QStringLiteral("Cover of A/B: <best>"));
    EXPECT_TRUE(first >= 0 && first < second && second < third) << text.toStdString();
    EXPECT_EQ(text.count(QLatin1Char('\f')), 3);
}

TEST_F(WizardTest, OneDiskOnePortraitPage)
{
    const QString pdf = dir.filePath(QStringLiteral("one.pdf"));
    PrintToPdf dialogs(pdf);
    frmCovers w;
    select(w, {1});
    w.Command1_Click(1);
    ASSERT_TRUE(previewDone(w));
    dialogs.answerPrint(true);
    w.Command1_Click(1);
    ASSERT_TRUE(printDone(w));
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_FALSE(pdfLandscape(pdf));
}

TEST_F(WizardTest, PrintingThatDoesNotHappen)
{
    writeFile(program + QStringLiteral("huge.ctp"), coverTemplate(500, 500).toUtf8());
    const QString pdf = dir.filePath(QStringLiteral("none.pdf"));
    PrintToPdf dialogs(pdf);
    frmCovers w;
    select(w, {0, 1});
    w.Command1_Click(1);
    ASSERT_TRUE(previewDone(w));
    // The print dialog cancelled: nothing, silently.
    dialogs.answerPrint(false);
    w.Command1_Click(1);
    ASSERT_TRUE(printDone(w));
    EXPECT_TRUE(dialogs.messages().isEmpty());
    // Larger than the paper either way: asked; No prints nothing.
    w.Combo1->setCurrentIndex(w.Combo1->findText(QStringLiteral("huge")));
    ASSERT_TRUE(previewDone(w));
    dialogs.answerPrint(true).answer(Answer::No);
    w.Command1_Click(1);
    ASSERT_TRUE(printDone(w));
    EXPECT_EQ(dialogs.messages(),
              QStringList{QStringLiteral("The document is larger than the paper. Do you want to continue anyway?")});
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(w.wizardPage(), 1);
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_TRUE(dialogs.allAnswered());
}

TEST_F(WizardTest, NoTemplateNoPrinting)
{
    ScriptedDialogs dialogs;
    Covers::ScopedCoverFolders empty({dir.filePath(QStringLiteral("empty"))});
    frmCovers w;
    select(w, {0});
    w.Command1_Click(1);
    EXPECT_EQ(w.Combo1->count(), 0);
    EXPECT_FALSE(w.mnuSaveAs->isEnabled());
    EXPECT_TRUE(w.Preview->picture().isNull());
    dialogs.answer(Answer::OK);
    w.Command1_Click(1);
    EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("You must select a template before you can print!")});
}

TEST_F(WizardTest, AFailureWhilePrintingAbortsTheJob)
{
    const QString pdf = dir.filePath(QStringLiteral("aborted.pdf"));
    PrintToPdf dialogs(pdf);
    frmCovers w;
    select(w, {0, 1, 2});
    w.Command1_Click(1);
    ASSERT_TRUE(previewDone(w));
    // The second disk is deleted after the list was read: its cover cannot be drawn.
    db().exec(QStringLiteral("DELETE FROM CDS WHERE nID = 7"));
    dialogs.answer(Answer::OK);
    w.Command1_Click(1);
    ASSERT_TRUE(printDone(w));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().front().startsWith(QStringLiteral("Script error:\r\n(Object variable")));
    EXPECT_EQ(dialogs.shown().size(), 1); // the covers are read before the printer is asked for
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.wizardPage(), 1);
    EXPECT_FALSE(QFile::exists(pdf)); // nothing was printed, not even the first cover
}

namespace {

// The disk's attachment: a file name and its bytes.
void attach(qint32 nID, const QString& name, const QByteArray& bytes)
{
    db().prepare(QStringLiteral("UPDATE CDS SET FILENAME = ?, FILE = ? WHERE nID = ?")).bindAll(name, bytes, nID).run();
}

// Counts the window's timer ticks while a condition holds.
class Ticks {
public:
    explicit Ticks(std::function<bool()> counting) : counting_(std::move(counting))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { count_ += counting_() ? 1 : 0; });
        timer_.start(0);
    }
    int count() const { return count_; }

private:
    std::function<bool()> counting_;
    QTimer timer_;
    int count_ = 0;
};

// Within what a JPEG's rounding gives.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 && std::abs(a.blue() - b.blue()) <= 4;
}

} // namespace

TEST_F(WizardTest, CraftedPicturesAreDrawnWhileTheWindowGoesOn)
{
    // The disk's attachment (a crafted JPEG, or metafile bytes named as a JPEG)
    // and a picture the template names (the crafted JPEG) are decoded and drawn
    // off the window's thread: the window's timers run before the preview is
    // there, and then it shows the cover as drawn.
    metafile::SetDrawingLimits({1, 1024, 30000}); // the looping metafile: 1 s of processor time
    writeFile(program + QStringLiteral("poster.jpg"), tarnell::test::repeatingScansJpeg());
    writeFile(program + QStringLiteral("attached.ctp"),
              "box:0,0,60,60,1,000000,FFFFFF,0;\r\npicture:5,5,50,50,1,%picture%;\r\n");
    writeFile(program + QStringLiteral("framed.ctp"),
              "box:0,0,60,60,1,000000,FFFFFF,0;\r\npicture:5,5,50,50,1,poster.jpg;\r\n");
    const QColor blue(30, 90, 200);
    const struct {
        const char* what;
        QByteArray attached;
        const char* templateName;
        QColor middle; // of the picture's box
    } cases[] = {
        {"a crafted JPEG attached", tarnell::test::repeatingScansJpeg(), "attached", blue},
        {"metafile bytes attached as a JPEG", wmftest::loopingMetafile(), "attached", Qt::white},
        {"a crafted JPEG the template names", QByteArray(), "framed", blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        attach(1, QStringLiteral("poster.jpg"), c.attached);
        SettingsStore::forApp().setValue(QStringLiteral("General"), QStringLiteral("CoverMakerTemplate"),
                                         QString::fromLatin1(c.templateName));
        ScriptedDialogs dialogs;
        frmCovers w;
        select(w, {0});
        w.List1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        const Ticks ticks([&] { return w.Preview->picture().isNull(); });
        w.Command1_Click(1);
        EXPECT_TRUE(w.Preview->picture().isNull()) << "not drawn yet: the window went on";
        EXPECT_FALSE(w.mnuSaveAs->isEnabled()) << "nothing of this pick to save yet";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Preview->picture().isNull(); }, 120000));
        EXPECT_TRUE(w.mnuSaveAs->isEnabled());
        EXPECT_GT(ticks.count(), 0) << "the window's timers ran while the cover was drawn";
        const QImage cover = w.Preview->picture();
        EXPECT_EQ(cover.size(), QSize(228, 228));
        EXPECT_TRUE(near(cover.pixelColor(113, 113), c.middle)) << qPrintable(cover.pixelColor(113, 113).name());
        EXPECT_EQ(cover.pixelColor(0, 113), QColor(Qt::black)) << "the box under it";
        EXPECT_TRUE(dialogs.allAnswered());
    }
    metafile::SetDrawingLimits({});
}

TEST_F(WizardTest, ATemplateOfManyLargeTurnedTextsIsDrawnWhileTheWindowGoesOn)
{
    // 65,000 large turned texts, 4 MB: read and drawn off the window's thread.
    // The window's timers run while the cover is drawn; closed meanwhile, the
    // window stops the drawing, and no preview comes.
    QByteArray text;
    for (int i = 0; text.size() < 3'900'000; ++i)
        text += QStringLiteral("text:%1,%2,000000,%3,Arial,400,0,0,WWWWWWWWWWWWWWWW;\r\n")
                    .arg(i % 200)
                    .arg(i % 150)
                    .arg(i % 360)
                    .toLatin1();
    writeFile(program + QStringLiteral("crowded.ctp"), text);
    SettingsStore::forApp().setValue(QStringLiteral("General"), QStringLiteral("CoverMakerTemplate"),
                                     QStringLiteral("crowded"));
    ScriptedDialogs dialogs;
    frmCovers w;
    select(w, {0});
    w.List1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    const Ticks ticks([&] { return w.Preview->picture().isNull(); });
    w.Command1_Click(1);
    EXPECT_TRUE(w.Preview->picture().isNull()) << "not drawn yet: the window went on";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 2 || !w.Preview->picture().isNull(); }, 120000));
    EXPECT_TRUE(w.Preview->picture().isNull()) << "the window's timers ran while the cover was drawn";
    w.close();
    EXPECT_FALSE(w.isDrawing()) << "closing the window stopped the drawing";
    EXPECT_TRUE(dialogs.allAnswered());
}

TEST_F(WizardTest, CraftedCoversArePrintedWhileTheWindowGoesOn)
{
    // Each disk's attachment is metafile bytes named as a JPEG, whose drawing
    // child loops (here for up to 1 s of processor time) on every page: the
    // covers are printed while the window's timers run, every page in the PDF.
    metafile::SetDrawingLimits({1, 1024, 30000});
    attach(1, QStringLiteral("poster.jpg"), wmftest::loopingMetafile());
    attach(7, QStringLiteral("poster.jpg"), wmftest::loopingMetafile());
    writeFile(program + QStringLiteral("attached.ctp"),
              coverTemplate(60, 60).toUtf8() + "picture:5,5,50,50,1,%picture%;\r\n");
    SettingsStore::forApp().setValue(QStringLiteral("General"), QStringLiteral("CoverMakerTemplate"),
                                     QStringLiteral("attached"));
    const QString pdf = dir.filePath(QStringLiteral("crafted.pdf"));
    PrintToPdf dialogs(pdf);
    frmCovers w;
    select(w, {0, 1});
    w.Command1_Click(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Preview->picture().isNull(); }, 120000));
    const Ticks ticks([&] { return w.result() != QDialog::Accepted; });
    dialogs.answerPrint(true);
    w.Command1_Click(1);
    EXPECT_NE(w.result(), QDialog::Accepted) << "still printing: the window went on";
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.result() == QDialog::Accepted; }, 120000));
    EXPECT_GT(ticks.count(), 0) << "the window's timers ran while the covers were printed";
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(pdfPages(pdf), 2);
    const QString printed = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(printed.contains(QStringLiteral("Cover of First"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Cover of Holiday 2003"))) << printed.toStdString();
    metafile::SetDrawingLimits({});
}

namespace {

// The pool lets an idle thread go after that many milliseconds, while it lives.
class PoolExpiry {
public:
    explicit PoolExpiry(int ms) : old_(QThreadPool::globalInstance()->expiryTimeout())
    {
        QThreadPool::globalInstance()->setExpiryTimeout(ms);
    }
    ~PoolExpiry() { QThreadPool::globalInstance()->setExpiryTimeout(old_); }
    PoolExpiry(const PoolExpiry&) = delete;
    PoolExpiry& operator=(const PoolExpiry&) = delete;

private:
    int old_;
};

// Calls act when the page of that disk is read, its picture's bytes with it,
// before the page is drawn, while it lives.
class OnPageRead {
public:
    OnPageRead(qint32 id, std::function<void()> act) : read_(Covers::MainWindow.GetKVRDataObject)
    {
        Covers::MainWindow.GetKVRDataObject = [this, id, act = std::move(act)](qint32 nID, bool fileData) {
            if (nID == id && fileData)
                act();
            return read_(nID, fileData);
        };
    }
    ~OnPageRead() { Covers::MainWindow.GetKVRDataObject = read_; }
    OnPageRead(const OnPageRead&) = delete;
    OnPageRead& operator=(const OnPageRead&) = delete;

private:
    std::function<std::shared_ptr<TarnellDataObjects::_kvrDataObject>(qint32, bool)> read_;
};

// The names of the files in the folder, joined by "|".
std::string filesIn(const QString& folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    return names.join(QLatin1Char('|')).toStdString();
}

} // namespace

TEST_F(WizardTest, AJobKeepsItsThreadWhileThePoolLetsIdleThreadsGo)
{
    // The pool lets a thread go after 800 ms idle, and the second and third of
    // three covers each draw a metafile for up to 1 s: the job ends on the
    // thread that drew its fonts, whether it completes (every page in the PDF)
    // or is cancelled during the last page (no file at all).
    metafile::SetDrawingLimits({1, 1024, 30000});
    attach(7, QStringLiteral("poster.jpg"), wmftest::loopingMetafile());
    attach(12, QStringLiteral("poster.jpg"), wmftest::loopingMetafile());
    writeFile(program + QStringLiteral("attached.ctp"),
              coverTemplate(60, 60).toUtf8() + "picture:5,5,50,50,1,%picture%;\r\n");
    SettingsStore::forApp().setValue(QStringLiteral("General"), QStringLiteral("CoverMakerTemplate"),
                                     QStringLiteral("attached"));
    const PoolExpiry expiry(800);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "completed");
        const QString out = dir.filePath(QString::fromLatin1(cancel ? "cancelled" : "completed"));
        QDir().mkpath(out);
        PrintToPdf dialogs(out + QStringLiteral("/covers.pdf"));
        frmCovers w;
        select(w, {0, 1, 2});
        w.List1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        w.Command1_Click(1);
        ASSERT_TRUE(previewDone(w));
        // Other work takes the pool's idle thread as the second cover is begun,
        // as a window's would.
        const OnPageRead second(7, [] {
            QThreadPool::globalInstance()->start([] { QThread::msleep(200); });
        });
        const OnPageRead third(12, [&] {
            if (cancel)
                QTimer::singleShot(0, &w, [&w] { w.Command1_Click(0); });
        });
        dialogs.answerPrint(true);
        w.Command1_Click(1);
        ASSERT_TRUE(printDone(w));
        QThreadPool::globalInstance()->waitForDone(); // the job's end
        EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(QLatin1Char('|')).toStdString();
        if (cancel) {
            EXPECT_NE(w.result(), QDialog::Accepted);
            EXPECT_EQ(filesIn(out), "");
        } else {
            EXPECT_EQ(w.result(), QDialog::Accepted);
            EXPECT_EQ(filesIn(out), "covers.pdf");
            EXPECT_EQ(pdfPages(out + QStringLiteral("/covers.pdf")), 3);
        }
    }
    metafile::SetDrawingLimits({});
}

TEST_F(WizardTest, ACancelledJobLeavesTheNextJobToTheSameFileAlone)
{
    // The first job's cover of disk 7 is its long description in one turned
    // line of text, whose drawing takes a while and cannot be stopped half-way
    // (seconds in the sanitizer build). Cancelled
    // during it, the job goes on in the background while the next job prints
    // disk 1 to the same file and completes: that file stays as the second job
    // wrote it, and the first job leaves nothing beside it.
    QString description;
    for (int i = 0; description.size() < 900'000; ++i)
        description += QStringLiteral("word%1 ").arg(i % 1000);
    db().prepare(QStringLiteral("UPDATE CDS SET Description = ? WHERE nID = 7")).bindAll(description).run();
    writeFile(program + QStringLiteral("long.ctp"),
              coverTemplate(60, 60).toUtf8() + "text:5,20,000000,30,Arial,40,0,0,%description%;\r\n");
    SettingsStore::forApp().setValue(QStringLiteral("General"), QStringLiteral("CoverMakerTemplate"),
                                     QStringLiteral("long"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const QString pdf = out + QStringLiteral("/covers.pdf");
    PrintToPdf dialogs(pdf);
    {
        frmCovers first;
        select(first, {1});
        first.List1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        first.Command1_Click(1);
        ASSERT_TRUE(previewDone(first));
        bool drawing = false;
        const OnPageRead cover(7, [&] { drawing = true; });
        dialogs.answerPrint(true);
        first.Command1_Click(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return drawing; }, 120000));
        QTest::qWait(300); // well into the long text
        first.Command1_Click(0);
        EXPECT_FALSE(first.isPrinting());
    }
    frmCovers second;
    select(second, {0});
    second.List1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    second.Command1_Click(1);
    ASSERT_TRUE(previewDone(second));
    dialogs.answerPrint(true);
    second.Command1_Click(1);
    ASSERT_TRUE(printDone(second));
    EXPECT_EQ(second.result(), QDialog::Accepted);
    QThreadPool::globalInstance()->waitForDone(); // the first job's end
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(filesIn(out), "covers.pdf");
    EXPECT_EQ(pdfPages(pdf), 1);
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Cover of First"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("word1 "))) << "nothing of the cancelled job";
}

TEST_F(WizardTest, APreviewForAPageLeftChangesNothing)
{
    // Back pressed while the preview of disk 1 is drawn, and disk 7 made
    // current: the cover of disk 1 arrives on the disk page to nothing; the
    // template page, shown again, draws disk 7's.
    ScriptedDialogs dialogs;
    frmCovers w;
    select(w, {0, 1});
    w.List1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    w.Command1_Click(1);
    ASSERT_TRUE(w.isDrawing());
    w.Command1_Click(2);
    w.List1->setCurrentRow(1, QItemSelectionModel::NoUpdate);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.wizardPage(), 0);
    EXPECT_FALSE(w.mnuSaveAs->isEnabled());
    EXPECT_FALSE(w.mnuPreview->isEnabled());
    EXPECT_TRUE(w.Preview->picture().isNull());
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);

    w.Command1_Click(1);
    ASSERT_TRUE(previewDone(w));
    EXPECT_TRUE(w.mnuSaveAs->isEnabled());
    const QImage shown = w.Preview->picture();
    frmCovers fresh;
    select(fresh, {1});
    fresh.List1->setCurrentRow(1, QItemSelectionModel::NoUpdate);
    fresh.Command1_Click(1);
    ASSERT_TRUE(previewDone(fresh));
    EXPECT_EQ(shown, fresh.Preview->picture()) << "the cover of the disk now current";
    const QString file = dir.filePath(QStringLiteral("p.bmp"));
    dialogs.answerFile(file);
    EXPECT_TRUE(w.SavePreview(QString()));
    EXPECT_EQ(dialogs.shown().back().file.defaultName, QStringLiteral("A back_[0007 - Holiday 2003]_preview.bmp"));
    EXPECT_TRUE(dialogs.allAnswered());
}

TEST_F(WizardTest, APrinterIsHandedTheWholeJobOnlyWhenItCompletes)
{
    // The second of two covers draws a metafile for up to 1 s. Completed, the
    // job reaches the printer once, both pages in one PDF; cancelled during the
    // second page, nothing reaches it. Either way the job's own file is gone.
    metafile::SetDrawingLimits({1, 1024, 30000});
    attach(7, QStringLiteral("poster.jpg"), wmftest::loopingMetafile());
    writeFile(program + QStringLiteral("attached.ctp"),
              coverTemplate(60, 60).toUtf8() + "picture:5,5,50,50,1,%picture%;\r\n");
    SettingsStore::forApp().setValue(QStringLiteral("General"), QStringLiteral("CoverMakerTemplate"),
                                     QStringLiteral("attached"));
    const auto spooled = [] {
        return QDir::temp().entryList({QStringLiteral("tarnell-print-*")}, QDir::Files | QDir::Hidden);
    };
    const QStringList spooledBefore = spooled();
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "completed");
        QStringList sent;
        const tarnell::report::ScopedPrinterQueue queue([&](const QString& pdf, const QPrinter&) {
            const QString copy = dir.filePath(QStringLiteral("sent%1.pdf").arg(sent.size()));
            QFile::copy(pdf, copy);
            sent << copy;
        });
        PrintToPrinter dialogs;
        frmCovers w;
        select(w, {0, 1});
        w.List1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        w.Command1_Click(1);
        ASSERT_TRUE(previewDone(w));
        const OnPageRead second(7, [&] {
            if (cancel)
                QTimer::singleShot(0, &w, [&w] { w.Command1_Click(0); });
        });
        dialogs.answerPrint(true);
        w.Command1_Click(1);
        ASSERT_TRUE(printDone(w));
        QThreadPool::globalInstance()->waitForDone(); // the job's end
        EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(QLatin1Char('|')).toStdString();
        if (cancel) {
            EXPECT_NE(w.result(), QDialog::Accepted);
            EXPECT_EQ(sent.size(), 0);
        } else {
            EXPECT_EQ(w.result(), QDialog::Accepted);
            ASSERT_EQ(sent.size(), 1);
            EXPECT_EQ(pdfPages(sent.front()), 2);
            const QString text = run(QStringLiteral("pdftotext"), {sent.front(), QStringLiteral("-")});
            EXPECT_TRUE(text.contains(QStringLiteral("Cover of Holiday 2003"))) << text.toStdString();
        }
        EXPECT_EQ(spooled(), spooledBefore);
    }
    metafile::SetDrawingLimits({});
}
