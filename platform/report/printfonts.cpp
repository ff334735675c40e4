#include "platform/report/printfonts.h"

#include <QFont>
#include <QStringList>

namespace tarnell::report {

void InstallFontSubstitutions()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    const QStringList serif{QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")};
    const QStringList mono{QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")};
    const QStringList ui{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
    for (const char* f : {"Arial", "Helvetica", "Arial Black"})
        QFont::insertSubstitutions(QString::fromLatin1(f), sans);
    QFont::insertSubstitutions(QStringLiteral("Arial Narrow"),
                               {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")});
    for (const char* f : {"Times New Roman", "Times", "Georgia"})
        QFont::insertSubstitutions(QString::fromLatin1(f), serif);
    for (const char* f : {"Courier New", "Courier", "Lucida Console"})
        QFont::insertSubstitutions(QString::fromLatin1(f), mono);
    for (const char* f : {"Tahoma", "Verdana", "MS Sans Serif", "Microsoft Sans Serif", "Small Fonts", "Segoe UI"})
        QFont::insertSubstitutions(QString::fromLatin1(f), ui);
}

} // namespace tarnell::report
