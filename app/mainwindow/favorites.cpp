#include "app/mainwindow/favorites.h"

#include "app/toolkit/qltmodule.h"
#include "platform/core/error.h"
#include "platform/settings/inifile.h"
#include "platform/settings/settingsstore.h"

#include <QFile>

namespace Favorites {

QString listFile()
{
    return QLTModule::UserDataPath() + QStringLiteral("favorites.ini");
}

QString keyOf(int index)
{
    return QStringLiteral("R%1").arg(index, 2, 10, QLatin1Char('0'));
}

QList<Favorite> load(const QString& iniFile)
{
    const tarnell::ini::IniDocument doc = tarnell::ini::loadOrEmpty(iniFile);
    // Values in the settings store's escaped form come back exactly; others
    // by the profile rules, as they always have.
    const auto read = [&](const char* section, int i) {
        return tarnell::SettingsStore::decode(doc.rawValue(QString::fromLatin1(section), keyOf(i)).value_or(QString()))
            .left(tarnell::ini::kMaxValueLength);
    };
    QList<Favorite> out;
    for (int i = 0; i <= 999; ++i) {
        const QString title = read("Title", i);
        const QString folder = read("Path", i);
        const QString file = read("File", i);
        if (title.isEmpty() && (folder.isEmpty() || file.isEmpty()))
            break;
        out.append({title, folder + file});
    }
    return out;
}

void save(const QString& iniFile, const QList<Favorite>& favorites)
{
    if (favorites.isEmpty()) {
        QFile::remove(iniFile);
        return;
    }
    tarnell::ini::IniDocument doc;
    // A text the profile rules would change (a name that begins with a blank)
    // is kept in the escaped form; all others as they are.
    using tarnell::SettingsStore;
    for (int i = 0; i < favorites.size(); ++i) {
        const QString& path = favorites[i].path;
        doc.setValue(QStringLiteral("Title"), keyOf(i), SettingsStore::encode(favorites[i].title));
        doc.setValue(QStringLiteral("Path"), keyOf(i), SettingsStore::encode(QLTModule::GetFolderPart(path)));
        doc.setValue(QStringLiteral("File"), keyOf(i), SettingsStore::encode(QLTModule::GetFileName(path)));
    }
    tarnell::ini::save(iniFile, doc);
}

} // namespace Favorites
