#include "fileinfo/frmconfig.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace fileinfo {

namespace {

// Twips (1/1440 inch) to pixels at the screen's logical resolution.
int px(int twips, double dpi)
{
    return int(std::lround(twips * dpi / 1440.0));
}

} // namespace

frmConfig::frmConfig(const QString& caption, const QString& version, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dx = screen ? screen->logicalDotsPerInchX() : 96.0;
    const double dy = screen ? screen->logicalDotsPerInchY() : 96.0;

    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(caption);
    setFixedSize(px(5565, dx), px(3075, dy));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setText(QStringLiteral("Plugin version:") + version);
    Label1->move(px(150, dx), px(150, dy));
    Label1->adjustSize();

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setText(QStringLiteral(
        "This version of the plugin has no further settings. Its source code is provided, and you may "
        "change it and use it freely. If you improve it, send your version to Quendle, who will "
        "distribute it as an optional plugin with the next version of Tarnell."));
    Label2->setGeometry(px(150, dx), px(555, dy), px(3915, dx), px(1680, dy));

    Command1 = new QPushButton(QStringLiteral("&Close"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(px(4410, dx), px(2505, dy), px(900, dx), px(420, dy));
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);

    // No owner: centred on the screen.
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace fileinfo
