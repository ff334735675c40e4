#include "app/mainwindow/recentfiles.h"

#include "app/catalogue/lifecycle.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/error.h"
#include "platform/settings/inifile.h"
#include "platform/settings/settingsstore.h"

#include <QFile>

namespace RecentFiles {

QString listFile()
{
    return QLTModule::UserDataPath() + QStringLiteral("RecentFiles.ini");
}

namespace {

QString keyOf(int n) { return QStringLiteral("rFile%1").arg(n); }

// The entries of a document, rFile0 up to the first missing or empty key.
// Values in the settings store's escaped form come back exactly (a name that
// ends in a blank); others by the profile rules, as they always have.
QStringList entriesOf(const tarnell::ini::IniDocument& doc, const QString& section, int count)
{
    QStringList out;
    for (int n = 0; n < count; ++n) {
        const QString v = tarnell::SettingsStore::decode(doc.rawValue(section, keyOf(n)).value_or(QString()))
                              .left(tarnell::ini::kMaxValueLength);
        if (v.isEmpty())
            break;
        out << v;
    }
    return out;
}

} // namespace

void AddRecentFile(const QString& iniFile, const QString& section, const QString& path)
{
    if (path.isEmpty())
        return;
    try {
        // A file that cannot be read is not written over.
        tarnell::ini::IniDocument doc = tarnell::ini::load(iniFile);
        QStringList list{path};
        for (const QString& v : entriesOf(doc, section, 9)) {
            if (!tarnell::catalogue::IsSameCatalogueFile(v, path))
                list << v;
        }
        for (int i = 0; i < list.size() && i < 10; ++i)
            doc.setValue(section, keyOf(i), tarnell::SettingsStore::encode(list[i]));
        tarnell::ini::save(iniFile, doc);
    } catch (const tarnell::Error&) {
        // The list stays as it was.
    }
}

QStringList entries(const QString& iniFile, const QString& section)
{
    return entriesOf(tarnell::ini::loadOrEmpty(iniFile), section, 10);
}

void ClearRecentFiles(const QString& iniFile)
{
    QFile::remove(iniFile);
}

} // namespace RecentFiles
