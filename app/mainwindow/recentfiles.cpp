#include "app/mainwindow/recentfiles.h"

#include "app/catalogue/merge.h"
#include "app/toolkit/qltmodule.h"

#include <QFile>

namespace RecentFiles {

QString listFile()
{
    return QLTModule::UserDataPath() + QStringLiteral("RecentFiles.ini");
}

void AddRecentFile(const QString& iniFile, const QString& section, const QString& path)
{
    if (path.isEmpty())
        return;
    QStringList list{path};
    for (int i = 0; i <= 8; ++i) {
        const QString v = QLTModule::ReadIniString(iniFile, section, QStringLiteral("rFile%1").arg(i));
        if (v.isEmpty())
            break;
        if (!tarnell::catalogue::IsSameCatalogueFile(v, path))
            list << v;
    }
    for (int i = 0; i < list.size() && i < 10; ++i)
        QLTModule::WriteIniString(iniFile, section, QStringLiteral("rFile%1").arg(i), list[i]);
}

QStringList entries(const QString& iniFile, const QString& section)
{
    QStringList out;
    for (int n = 0; n <= 9; ++n) {
        const QString v = QLTModule::ReadIniString(iniFile, section, QStringLiteral("rFile%1").arg(n));
        if (v.isEmpty())
            break;
        out << v;
    }
    return out;
}

void ClearRecentFiles(const QString& iniFile)
{
    QFile::remove(iniFile);
}

} // namespace RecentFiles
