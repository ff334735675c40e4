/*
 * Builds a small modeless window that shows one file's or folder's values, all handed in as ready
 * text, and lets the user copy the name or the path. The constructor does nearly all the work in a
 * set order: labels, grid, tooltips, size limits, then menus and connections. Nothing is read
 * again later, so the window keeps showing the values it was opened with.
 */
#include "app/browser/frmitemproperties.h"

#include "app/controls/line3d.h"
#include "app/controls/plainlabel.h"
#include "app/windows/windowrules.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

frmItemProperties::frmItemProperties(QWidget* owner, const ItemPropValues& v) : QDialog(owner)
{
    // Closing destroys the window, so it must be created with new, and a pointer kept elsewhere
    // dangles once the user closes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Properties"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    OpenerSerial = v.SerialNo;

    Picture1 = new QLabel(this);
    Picture1->setFixedSize(32, 32);
    if (!v.Picture.isNull())
        Picture1->setPixmap(v.Picture);
    lbName = tarnell::controls::plainLabel(v.Name, this);
    lbPath = tarnell::controls::plainLabel(v.Path, this);
    lbSize = tarnell::controls::plainLabel(v.Size, this);
    lbVersion = tarnell::controls::plainLabel(v.Version, this);
    lbCreated = tarnell::controls::plainLabel(v.Created, this);
    lbModified = tarnell::controls::plainLabel(v.Modified, this);
    lbDiskName = tarnell::controls::plainLabel(v.DiskName, this);
    lbSerial = tarnell::controls::plainLabel(v.SerialNo, this);
    lbDiskNumber = tarnell::controls::plainLabel(v.DiskNumber, this);
    line3d1 = new line3d(this);
    line3d2 = new line3d(this);
    line3d3 = new line3d(this);
    line3d4 = new line3d(this);
    Command1 = new QPushButton(QStringLiteral("&Close"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // Close.
    Command1->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    int r = 0;
    grid->addWidget(Picture1, r, 0);
    grid->addWidget(lbName, r++, 1);
    grid->addWidget(line3d1, r++, 0, 1, 2);
    // Adds a caption and its value as one row. r is captured by reference, so each call moves on
    // to the next row and the order of the calls is the order on screen.
    const auto pair = [&](const char* caption, QLabel* value) {
        grid->addWidget(tarnell::controls::plainLabel(QString::fromLatin1(caption), this), r, 0);
        grid->addWidget(value, r++, 1);
    };
    pair("Location:", lbPath);
    pair("Size:", lbSize);
    pair("Version:", lbVersion);
    grid->addWidget(line3d2, r++, 0, 1, 2);
    pair("Created:", lbCreated);
    pair("Modified:", lbModified);
    grid->addWidget(line3d3, r++, 0, 1, 2);
    pair("Disk name:", lbDiskName);
    pair("Serial No:", lbSerial);
    pair("Disk number:", lbDiskNumber);
    grid->addWidget(line3d4, r++, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    grid->addLayout(buttons, r, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    // Every label carries its text as its tooltip, for a value cut at the screen's edge.
    for (QLabel* l : findChildren<QLabel*>())
        l->setToolTip(tarnell::controls::plainToolTip(l->text()));

    // The window grows to show the name and path whole; on a narrower screen
    // it is shown as wide as the screen, the two cut at its edge.
    const QSize wanted = QSize(322, 275).expandedTo(sizeHint());
    // An explicit minimum takes the place of the label's own, which would otherwise stop the
    // layout from squeezing a long name or path.
    for (QLabel* l : {lbName, lbPath})
        l->setMinimumWidth(1);
    // The height is pinned to one value, while the width may lie anywhere from the smallest the
    // layout allows up to the wanted one.
    setMinimumSize(minimumSizeHint().width(), wanted.height());
    setMaximumSize(wanted);
    resize(wanted);
    // Not an open dialog; keys reach the window first, and Esc does nothing.
    new tarnell::windows::WindowRules(this, {.counted = false, .keyPreview = true});

    mnuName = new QMenu(this);
    mnuName->addAction(QStringLiteral("Copy name to clipboard"), this, [this] { mnuCopyName_Click(); });
    mnuPath = new QMenu(this);
    mnuPath->addAction(QStringLiteral("Copy path to clipboard"), this, [this] { mnuCopyPath_Click(); });
    // Without this policy the label does not emit customContextMenuRequested, and the menus would
    // not open.
    lbName->setContextMenuPolicy(Qt::CustomContextMenu);
    lbPath->setContextMenuPolicy(Qt::CustomContextMenu);
    // The point arrives in the label's own coordinates, while popup expects screen coordinates.
    // popup returns at once instead of waiting for a choice.
    connect(lbName, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { mnuName->popup(lbName->mapToGlobal(p)); });
    connect(lbPath, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { mnuPath->popup(lbPath->mapToGlobal(p)); });
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
}

void frmItemProperties::mnuCopyName_Click()
{
    // Copies the label's whole text, even where its display is cut.
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(lbName->text());
}

void frmItemProperties::mnuCopyPath_Click()
{
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(lbPath->text());
}
