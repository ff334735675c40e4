/*
 * Builds the read-only window for one disk and fills it before it is shown. The constructor makes
 * the widgets first and calls Form_Load last, since the loading steps write straight into them.
 * Form_Load copies the global disk serial into serial_, hands it to the attachment view, then has
 * the disk's data read and the plug-in menu filled. A failed read is reported in a box and does
 * not keep the menu from being filled. A menu choice comes back as an index into
 * DescriptionPlugins.
 */
#include "app/scanning/frmshowdescription.h"

#include "app/catalogue/globals.h"
#include "app/shared/shared.h"
#include "app/controls/plainlabel.h"
#include "app/pluginhost/reportplugins.h"
#include "app/scanning/attachmentview.h"
#include "app/scanning/diskinfo.h"
#include "app/windows/windowrules.h"
#include "platform/db/database.h"
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace tarnell;
namespace diskinfo = tarnell::scanning::diskinfo;

frmShowDescription::frmShowDescription(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Description"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    MenuBar = new QMenuBar(this);
    mnuFile = MenuBar->addMenu(QStringLiteral("File"));
    mnuPluginsSub = mnuFile->addMenu(QStringLiteral("Plugins"));
    mnuFile->addSeparator();
    mnuClose = mnuFile->addAction(QStringLiteral("Close"));
    // The menu's Close ends with Rejected and the button below with Accepted; both only close the
    // window, as there is nothing to save.
    connect(mnuClose, &QAction::triggered, this, [this] { done(QDialog::Rejected); });

    // The outer frame's caption is bold; the frames inside keep the window's font.
    FrameOuter = new QGroupBox(this);
    QFont bold = font();
    bold.setBold(true);
    FrameOuter->setFont(bold);
    QFont normal = font();
    normal.setBold(false); // said explicitly, so the frames do not inherit the bold

    FrameIndex = new QGroupBox(QStringLiteral("Index Data"), FrameOuter);
    FrameIndex->setFont(normal);
    Text1_1 = new QLineEdit(FrameIndex);
    // Disabled rather than read-only: the text of these two boxes cannot be focused or selected,
    // while the keywords and the description can still be copied.
    Text1_1->setEnabled(false);
    Text1_2 = new QLineEdit(FrameIndex);
    Text1_2->setEnabled(false);
    auto* index = new QGridLayout(FrameIndex);
    index->addWidget(controls::plainLabel(QStringLiteral("Disk ID:"), FrameIndex), 0, 0);
    index->addWidget(Text1_1, 0, 1);
    index->addWidget(controls::plainLabel(QStringLiteral("DiskType:"), FrameIndex), 1, 0);
    index->addWidget(Text1_2, 1, 1);

    FrameAttachment = new QGroupBox(QStringLiteral("Attachment"), FrameOuter);
    FrameAttachment->setFont(normal);
    Picture1 = new AttachmentView(AttachmentView::Commands::OpenAndSave, FrameAttachment);
    auto* attachment = new QVBoxLayout(FrameAttachment);
    attachment->addWidget(Picture1, 0, Qt::AlignCenter);

    FrameCustom = new QGroupBox(QStringLiteral("Custom Data"), FrameOuter);
    FrameCustom->setFont(normal);
    Text2 = new QLineEdit(FrameCustom);
    Text2->setReadOnly(true);
    Text1_0 = new QPlainTextEdit(FrameCustom);
    Text1_0->setReadOnly(true);
    // Lines are shown unbroken, as long as they are; the horizontal scroll bar reaches the rest.
    Text1_0->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1_0->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1_0->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next widget instead of staying in the box.
    Text1_0->setTabChangesFocus(true);
    auto* custom = new QGridLayout(FrameCustom);
    custom->addWidget(controls::plainLabel(QStringLiteral("Keywords:"), FrameCustom), 0, 0);
    custom->addWidget(Text2, 0, 1);
    custom->addWidget(controls::plainLabel(QStringLiteral("Description:"), FrameCustom), 1, 0, 1, 2);
    custom->addWidget(Text1_0, 2, 0, 1, 2);

    auto* top = new QHBoxLayout;
    top->addWidget(FrameIndex, 1);
    top->addWidget(FrameAttachment);
    auto* outer = new QVBoxLayout(FrameOuter);
    outer->addLayout(top);
    outer->addWidget(FrameCustom, 1);

    Command1 = new QPushButton(QStringLiteral("&Close"), this);
    connect(Command1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(MenuBar);
    layout->addWidget(FrameOuter, 1);
    layout->addLayout(buttons);
    // 7800 by 6810 twips at the usual 15 twips a pixel.
    setFixedSize(QSize(520, 454).expandedTo(sizeHint()));

    Form_Load();
}

void frmShowDescription::Form_Load()
{
    // Esc and F1 work from every box.
    new windows::WindowRules(this, {.esc = windows::Esc::Closes, .keyPreview = true});
    // Taken once, before the steps below that use it; a later change of the global does not alter
    // which disk this window shows.
    serial_ = Globals::CurrentDiskSerial;
    Picture1->setDisk(serial_, false); // this window never writes
    LoadData();
    LoadPluginList();
}

// Fills the boxes in steps, inside one try block. An Error in a later step, such as reading the
// keywords, leaves the boxes set before it filled and the rest empty.
void frmShowDescription::LoadData()
{
    Picture1->setToolTip(QString());
    try {
        // A missing or closed catalogue is thrown as an Error too, so that the catch below reports
        // it like a failed read.
        if (!Globals::CatalogConnection || !Globals::CatalogConnection->isOpen())
            throw Error(91, QStringLiteral("Object variable or With block variable not set"));
        db::Connection& c = *Globals::CatalogConnection;
        const diskinfo::DiskRecord disk = diskinfo::readDisk(c, serial_);
        // No row for this serial: the boxes stay empty, and so does description_, which is what a
        // plug-in would then be given.
        if (!disk.found) {
            dialogs::msgBox(QStringLiteral("ERROR!, PLEASE REPORT TO QLX!"), dialogs::Icon::Critical,
                            dialogs::Buttons::OK, QString(), this);
            return;
        }
        // A copy, because replace changes the string in place. A group box takes a single "&" as
        // the mark of a shortcut letter, so "Cats & Dogs" is set as "Cats && Dogs" and shows one
        // "&".
        QString title = disk.title;
        FrameOuter->setTitle(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
        Text1_1->setText(QString::number(disk.nID));
        description_ = disk.description;
        Text1_0->setPlainText(description_);
        Text1_2->setText(disk.diskType);
        Text2->setText(diskinfo::GetKeywords(c, serial_));
        Picture1->ShowStored();
    } catch (const Error& e) {
        dialogs::msgBox(e.boxText(), dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
    }
}

// Read anew each time the window opens; no plug-in is made for it.
void frmShowDescription::LoadPluginList()
{
    DescriptionPlugins = PluginHost::ListDescriptionPlugins(PluginHost::programPlugins());
    // Each action reports its position in DescriptionPlugins, so the list must keep its order for
    // as long as the menu is in use.
    mnuPlugins = PluginHost::FillDescriptionMenu(mnuPluginsSub, DescriptionPlugins,
                                                 [this](int index) { mnuPlugins_Click(index); });
}

void frmShowDescription::mnuPlugins_Click(int Index)
{
    // The method is public and may be called with any number; one outside the list, or any number
    // when the list is empty, does nothing.
    if (Index < 0 || Index >= DescriptionPlugins.size())
        return;
    const PluginHost::DescriptionPlugin plugin = DescriptionPlugins[Index];
    // The lambda borrows the local plug-in copy by reference, so it may run only until this method
    // returns.
    PluginHost::GuardedPluginCall(
        [&] { PluginHost::ShowDescription(PluginHost::programPlugins(), plugin, description_); }, this);
}
