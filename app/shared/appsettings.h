#pragma once

#include <QList>
#include <QString>

#include <array>

namespace tarnell {
class Error;
class SettingsStore;
} // namespace tarnell

// The program-wide values of the main settings group, one per key of section
// "General" and named after it (LastDir is the catalogue store's, which the
// main window hands readMainGroup), plus the two plug-in switch lists and the
// font object. LoadSetup fills them once at start; the options dialog and the
// toolbar change them in memory; SaveSetup writes them back.
struct FontSettings {
    bool FontBold = false;
    qint32 CharSet = 0;
    bool Italic = false;
    QString Name = QStringLiteral("Tahoma");
    double Size = 8;
    bool Strikethrough = false;
    bool Underline = false;
    qint32 Weight = 400;
};

struct AppSettings {
    bool LoadLast = false;
    bool AutoCompact = false;
    std::array<bool, 5> ExDrvTyp{}; // removable, fixed, CD-ROM, remote, RAM disk: true leaves the type out
    bool AutoNotify = false;
    bool AutoScan = false;
    bool ScanFiles = false;
    bool ScanID3 = false;
    bool ScanWave = false;
    bool ScanAVI = false;
    bool GetFreeDB = false;
    QString AUDIO_CD_AutoCategory;
    QString FreeDBEmail;
    QString FreeDBServer;
    QString FreeDBLocalDBPath;
    bool FreeDBUseLocalDB = false;
    bool sNeedFocusToScan = false;
    bool sForceAudioCD = false;
    bool ShowSplash = false;
    bool AutoEject = false;
    QString DiskSearchKey;
    bool TBDrivesShowVolumeLabels = false;
    bool AutoUpdate = false;
    std::array<bool, 20> FileInfoPlugin{};    // section "FileInfoPlugin": the notes plug-in's switches
    std::array<bool, 20> AutoKeywordPlugin{}; // section "AutoKeywordPlugin": the keywords plug-in's switches
    FontSettings Font;
};

// The one set of program-wide setting values.
AppSettings& appSettings();

// The default FreeDB server of FreeDBServer.
QString defaultFreeDBServer();

// Reads keys of the settings store in their value forms. A key whose text does
// not convert takes its default and the failure is kept, so that one bad value
// never leaves the keys after it unread.
class SetupReader {
public:
    explicit SetupReader(tarnell::SettingsStore& store);

    bool boolean(const QString& key, bool defaultValue, const QString& section = QStringLiteral("General"));
    bool switchOn(const QString& key, bool defaultValue, const QString& section = QStringLiteral("General"));
    QString text(const QString& key, const QString& defaultValue, const QString& section = QStringLiteral("General"));
    double number(const QString& key, double defaultValue, const QString& section = QStringLiteral("General"));
    qint16 leadingNumber(const QString& key, qint16 defaultValue, const QString& section = QStringLiteral("General"));

    struct Failure {
        QString section;
        QString key;
        QString value;
        qint32 number;
        QString description;
    };
    const QList<Failure>& failures() const { return failures_; }

private:
    template <typename T, typename Convert>
    T read(const QString& section, const QString& key, const T& defaultValue, Convert convert);

    tarnell::SettingsStore& store_;
    QList<Failure> failures_;
};

// The value blocks of the main group, in the order they are read and written.
// The window's own keys (size, state, columns, sort) are read by the window.
// LoadLast .. LastDir; LastDir, the folder the catalogue's file dialogs start
// in, goes to lastDir, since the catalogue keeps it.
void readMainGroup(SetupReader& in, AppSettings& s, QString& lastDir);
void readPluginSwitches(SetupReader& in, AppSettings& s); // FileInfoPlugin, AutoKeywordPlugin
void readFont(SetupReader& in, AppSettings& s);
void readLastGroup(SetupReader& in, AppSettings& s);      // AutoEject .. AutoUpdate
