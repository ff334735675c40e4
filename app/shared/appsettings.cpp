/*
 * Fills the program-wide settings from the settings store. The group readers name each key with
 * its default and call a typed method of SetupReader; these all go through read(), which looks the
 * key up, converts its text and falls back to the default. Failed conversions gather in the reader
 * over all groups, so the caller can report them together after the last one.
 */
#include "app/shared/appsettings.h"

#include "platform/core/error.h"
#include "platform/settings/settingsstore.h"
#include "platform/settings/valueforms.h"

#include <QDir>

using namespace tarnell::settings;

AppSettings& appSettings()
{
    // Made at the first call and shared by reference with every caller. Until the group readers
    // have run it holds the initial values of AppSettings, which differ from the defaults of the
    // keys: LoadLast starts false, but a missing key makes it true.
    static AppSettings values;
    return values;
}

QString defaultFreeDBServer()
{
    return QStringLiteral("gnudb.gnudb.org");
}

// Only a reference is kept, so the store must outlive the reader.
SetupReader::SetupReader(tarnell::SettingsStore& store) : store_(store) {}

// The type of the default fixes the type of the result, and convert turns the stored text into it.
// A missing key gives the default without a failure; a text that does not convert gives the
// default and one Failure with the text as stored.
template <typename T, typename Convert>
T SetupReader::read(const QString& section, const QString& key, const T& defaultValue, Convert convert)
{
    // The default of a missing key is its stored form, so it converts like any value.
    if (!store_.contains(section, key))
        return defaultValue;
    const QString stored = store_.value(section, key);
    try {
        return convert(stored);
    } catch (const tarnell::Error& e) {
        // Only tarnell::Error counts as a bad value; other exceptions pass to the caller.
        failures_ << Failure{section, key, stored, e.number(), e.description()};
        return defaultValue;
    }
}

bool SetupReader::boolean(const QString& key, bool defaultValue, const QString& section)
{
    return read(section, key, defaultValue, [](const QString& t) { return toBoolean(t); });
}

bool SetupReader::switchOn(const QString& key, bool defaultValue, const QString& section)
{
    return read(section, key, defaultValue, [](const QString& t) { return toSwitch(t); });
}

QString SetupReader::text(const QString& key, const QString& defaultValue, const QString& section)
{
    // The text is handed on unchanged, so this conversion adds no failure.
    return read(section, key, defaultValue, [](const QString& t) { return t; });
}

double SetupReader::number(const QString& key, double defaultValue, const QString& section)
{
    return read(section, key, defaultValue, [](const QString& t) { return toNumber(t); });
}

qint16 SetupReader::leadingNumber(const QString& key, qint16 defaultValue, const QString& section)
{
    return read(section, key, defaultValue, [](const QString& t) { return toLeadingNumber(t); });
}

void readMainGroup(SetupReader& in, AppSettings& s, QString& lastDir)
{
    s.LoadLast = in.boolean(QStringLiteral("LoadLast"), true);
    s.AutoCompact = in.boolean(QStringLiteral("AutoCompact"), false);
    // Without stored keys, entries 0, 3 and 4 (removable, remote, RAM disk) are left out, while
    // fixed and CD-ROM drives stay in.
    const bool exDefaults[5] = {true, false, false, true, true};
    for (int i = 0; i < 5; ++i)
        s.ExDrvTyp[i] = in.boolean(QStringLiteral("ExDrvTyp%1").arg(i), exDefaults[i]);
    // These three keys are converted by toSwitch, not by toBoolean as their neighbours are.
    s.AutoNotify = in.switchOn(QStringLiteral("AutoNotify"), true);
    s.AutoScan = in.switchOn(QStringLiteral("AutoScan"), false);
    s.ScanFiles = in.switchOn(QStringLiteral("ScanFiles"), true);
    s.ScanID3 = in.boolean(QStringLiteral("ScanID3"), true);
    s.ScanWave = in.boolean(QStringLiteral("ScanWave"), true);
    s.ScanAVI = in.boolean(QStringLiteral("ScanAVI"), true);
    s.GetFreeDB = in.boolean(QStringLiteral("GetFreeDB"), true);
    s.AUDIO_CD_AutoCategory = in.text(QStringLiteral("AUDIO_CD_AutoCategory"), QString());
    s.FreeDBEmail = in.text(QStringLiteral("FreeDBEmail"), QString());
    // The default server stands in only for a missing key; a key stored with an empty text stays
    // empty.
    s.FreeDBServer = in.text(QStringLiteral("FreeDBServer"), defaultFreeDBServer());
    s.FreeDBLocalDBPath = in.text(QStringLiteral("FreeDBLocalDBPath"), QString());
    s.FreeDBUseLocalDB = in.boolean(QStringLiteral("FreeDBUseLocalDB"), false);
    s.sNeedFocusToScan = in.boolean(QStringLiteral("sNeedFocusToScan"), true);
    s.sForceAudioCD = in.boolean(QStringLiteral("sForceAudioCD"), false);
    // On this system the home folder stands where the first drive's root always stood.
    lastDir = in.text(QStringLiteral("LastDir"), QDir::homePath());
}

void readPluginSwitches(SetupReader& in, AppSettings& s)
{
    // Both lists use the keys FileType0 to FileType19, so only the section tells them apart. A
    // missing switch counts as on.
    for (int i = 0; i < 20; ++i)
        s.FileInfoPlugin[i] = in.boolean(QStringLiteral("FileType%1").arg(i), true, QStringLiteral("FileInfoPlugin"));
    for (int i = 0; i < 20; ++i)
        s.AutoKeywordPlugin[i] = in.boolean(QStringLiteral("FileType%1").arg(i), true, QStringLiteral("AutoKeywordPlugin"));
}

void readFont(SetupReader& in, AppSettings& s)
{
    FontSettings& f = s.Font;
    f.FontBold = in.boolean(QStringLiteral("font_FontBold"), false);
    // number() gives a double, and the cast cuts any fraction: 400.9 would become 400. Size stays
    // a double and keeps its fraction.
    f.CharSet = qint32(in.number(QStringLiteral("font_CharSet"), 0));
    f.Italic = in.boolean(QStringLiteral("font_Italic"), false);
    f.Name = in.text(QStringLiteral("font_Name"), QStringLiteral("Tahoma"));
    f.Size = in.number(QStringLiteral("font_Size"), 8);
    f.Strikethrough = in.boolean(QStringLiteral("font_Strikethrough"), false);
    f.Underline = in.boolean(QStringLiteral("font_Underline"), false);
    f.Weight = qint32(in.number(QStringLiteral("font_Weight"), 400));
}

// Missing keys overwrite what s held before, since the defaults are the ones given here and not
// the current values.
void readLastGroup(SetupReader& in, AppSettings& s)
{
    s.AutoEject = in.boolean(QStringLiteral("AutoEject"), false);
    s.DiskSearchKey = in.text(QStringLiteral("DiskSearchKey"), QString());
    s.TBDrivesShowVolumeLabels = in.boolean(QStringLiteral("TBDrivesShowVolumeLabels"), true);
    s.AutoUpdate = in.boolean(QStringLiteral("AutoUpdate"), true);
}
