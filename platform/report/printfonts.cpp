#include "platform/report/printfonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace tarnell::report {

void InstallFontSubstitutions()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Wine's Tahoma has Tahoma's widths; fontconfig does not list Wine's folder.
    // Its bold face has the regular outlines spaced out to the bold widths, so
    // bold is made from the regular one (no wider than Tahoma Bold).
    const QString tahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (QFile::exists(tahoma))
        QFontDatabase::addApplicationFont(tahoma);
    const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    const QStringList serif{QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")};
    const QStringList mono{QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")};
    // Faces no wider than the ones they stand for, so what fitted a column still does.
    const QStringList narrow{QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")};
    for (const char* f : {"Arial", "Helvetica", "Arial Black", "MS Sans Serif", "Microsoft Sans Serif", "Segoe UI"})
        QFont::insertSubstitutions(QString::fromLatin1(f), sans);
    for (const char* f : {"Arial Narrow", "Tahoma", "Small Fonts"})
        QFont::insertSubstitutions(QString::fromLatin1(f), narrow);
    for (const char* f : {"Times New Roman", "Times", "Georgia"})
        QFont::insertSubstitutions(QString::fromLatin1(f), serif);
    for (const char* f : {"Courier New", "Courier", "Lucida Console"})
        QFont::insertSubstitutions(QString::fromLatin1(f), mono);
    // DejaVu Sans has Verdana's widths.
    QFont::insertSubstitutions(QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
}

} // namespace tarnell::report
