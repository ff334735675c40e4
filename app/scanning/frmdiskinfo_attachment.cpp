// The disk details window's attachment box and its description plug-ins.

#include "app/pluginhost/descriptionplugins.h"
#include "app/pluginhost/reportplugins.h"
#include "app/scanning/attachmentview.h"
#include "app/scanning/frmdiskinfo.h"

#include <QGroupBox>
#include <QVBoxLayout>

void frmDiskInfo::buildAttachmentBox()
{
    FrameAttachment = new QGroupBox(QStringLiteral("Attachment"), this);
    Picture1 = new AttachmentView(AttachmentView::Commands::All, FrameAttachment);
    auto* layout = new QVBoxLayout(FrameAttachment);
    layout->addWidget(Picture1, 0, Qt::AlignCenter);
}

// A step of LoadData: the attachment of the window's disk.
void frmDiskInfo::LoadAttachment()
{
    Picture1->ShowStored();
}

// Read anew each time the window opens; no plug-in is made for it.
void frmDiskInfo::LoadPluginList()
{
    DescriptionPlugins = PluginHost::ListDescriptionPlugins(PluginHost::programPlugins());
    mnuPluginS = PluginHost::FillDescriptionMenu(mnuDescriptionPlugins, DescriptionPlugins,
                                                 [this](int index) { mnuPluginS_Click(index); });
}

// Also in a read-only window: the box shows the result, which is never stored.
void frmDiskInfo::mnuPluginS_Click(int Index)
{
    if (Index < 0 || Index >= DescriptionPlugins.size())
        return;
    const PluginHost::DescriptionPlugin plugin = DescriptionPlugins[Index];
    std::optional<QString> text;
    const QString source = description();
    if (!PluginHost::GuardedPluginCall(
            [&] { text = PluginHost::EditDescription(PluginHost::programPlugins(), plugin, source); }, this))
        return;
    if (text)
        setDescription(*text);
}
