#pragma once

#include "dataobjects/interfaces.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QSizeF>

#include <array>
#include <memory>

class CoverPreview;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class line3d;

namespace tarnell {
template <class Result>
class Background;
template <class Job, class Result>
class BackgroundJob;
namespace windows {
class WindowRules;
}
} // namespace tarnell

namespace Covers {

// A disk list entry: the number with at least four digits, " - ", the title.
QString DiskEntry(qint32 id, const QString& title);
// A disk list entry made fit for a file name: "\" and "/" become "-", ":"
// ".", "*" "+", the double quote "'", "<" and ">" "-", "|" "I".
QString GetLegalFilename(const QString& text);
// The name "Save Preview As..." proposes: template "_[" entry "]_preview.bmp".
QString ProposedPreviewName(const QString& templateName, const QString& entry);
// The chosen name with ".bmp" appended unless it ends in it (any case).
QString BitmapPath(const QString& chosen);
// Whether a cover of that size (millimetres) fits the printable size,
// compared in single precision.
bool FitsPaper(const QSizeF& printable, double width, double height);

} // namespace Covers

// The cover maker: a two-page wizard. Page 0 picks disks of the open
// catalogue; page 1 picks a template (the user's covers folder first, then the
// program's, sorted without regard to case), previews the cover of the current
// disk, saves the preview as a bitmap or opens it, and prints one page per
// picked disk through the print dialog. Counted as an open dialog while it
// is loaded; Esc does not close it. Templates and pictures may come from
// anyone, so covers are read and drawn off the window's thread: the window
// goes on meanwhile (while printing only Cancel and Close act, and stop it).
class frmCovers : public QDialog {
    Q_OBJECT
public:
    explicit frmCovers(QWidget* owner = nullptr);
    ~frmCovers() override;

    // Shows the window modally over the owner.
    static void showModal(QWidget* owner);

    // Controls, named as the program has always named them.
    QLabel* Label1;
    QListWidget* List1;
    QComboBox* Combo1;
    QLabel* Label2;
    CoverPreview* Preview;
    QLabel* Label3;
    QLabel* Label4;
    std::array<QPushButton*, 3> Command4; // zoom 50 %, 100 %, 150 %
    QCheckBox* Check1;
    QPushButton* Command2; // "Select all"
    QPushButton* Command3; // "Select none"
    std::array<QPushButton*, 3> Command1; // 0 Cancel, 1 Next/Print, 2 Back
    line3d* line3d1;
    line3d* line3d2;
    QAction* mnuSaveAs;
    QAction* mnuPreview;
    QAction* mnuClose;

    // The picture the preview is drawn on (white, 96 dpi, the cover's size).
    const QImage& PicPrinter() const { return picPrinter_; }
    int wizardPage() const { return WizardPage; }
    bool isLoading() const { return IsLoading; }

    void Command1_Click(int index);
    // The template pick: measures the template, draws the current disk's cover
    // and remembers the template's name, once the cover is drawn; a cover
    // being drawn for an earlier pick never shows.
    void Combo1_Click();
    // True while the preview is being drawn.
    bool isDrawing() const;
    // True from "Print..." to the end of the job.
    bool isPrinting() const { return printingUnderWay_; }
    // Writes the preview picture as a bitmap to path, or to a file the user
    // names when path is empty; true when written.
    bool SavePreview(const QString& path);
    // "Open Preview...": the preview saved to the cache folder and opened.
    void mnuPreview_Click();

private:
    void Form_Load();
    void Form_Unload();
    void DoSetup();
    void LoadTemplates();
    void PrintCovers();
    struct Checked;
    void printChecked(const QString& path, const QList<int>& rows, const Checked& checked);
    struct Printed;
    void printCover(int index);
    void coverPrinted(int index, const Printed& printed);
    void stopPrinting();
    // While printing only Cancel and Close act.
    void setPrinting(bool on);
    struct PreviewDrawn;
    void previewDrawn(const QString& name, const PreviewDrawn& drawn);
    void updateCount();
    QString currentTemplatePath() const;
    QString currentEntry() const;
    // The disk of a list entry read afresh (with its picture bytes when asked);
    // null when it is gone.
    std::shared_ptr<TarnellDataObjects::_kvrDataObject> diskOfRow(int row, bool fileData) const;

    int WizardPage = 0;
    bool IsLoading = false;
    bool noCatalogue_ = false;
    std::shared_ptr<TarnellDataObjects::_kvrDataObjects> DiskObjects;
    QImage picPrinter_;
    std::unique_ptr<tarnell::Background<PreviewDrawn>> preview_;
    // Printing: the job and each of its pages on a thread of its own.
    struct PrintJob;
    QString printTemplate_;
    QList<int> printRows_;
    std::unique_ptr<tarnell::Background<Checked>> checking_;
    std::unique_ptr<tarnell::BackgroundJob<PrintJob, Printed>> printJob_;
    bool printingUnderWay_ = false;
    QList<QWidget*> disabledForPrinting_;
    tarnell::windows::WindowRules* rules_;
};
