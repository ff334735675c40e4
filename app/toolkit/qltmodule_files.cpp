// Path, file, text-file, INI and format procedures of QLTModule.

#include "app/toolkit/qltmodule.h"
#include "platform/core/separators.h"

#include "platform/core/appfolders.h"
#include "platform/core/error.h"
#include "platform/core/fileio.h"
#include "platform/core/storedpath.h"
#include "platform/core/textcodec.h"
#include "platform/settings/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QStandardPaths>

#include <cmath>

namespace QLTModule {

namespace {

using detail::endsWithSeparator;
using detail::firstSeparator;
using detail::lastSeparator;
using detail::withTrailingSeparator;

// An empty folder stays empty instead of turning into a separator, so a caller can still tell that
// no folder was given.
QString localFolder(const QString& folder)
{
    return folder.isEmpty() ? QString() : withTrailingSeparator(folder);
}

} // namespace

QString AppPath()
{
    return tarnell::appfolders::assets();
}

// The folder is created on demand at each call and ends in a slash, so callers can append a file
// name directly. The result of mkpath is not checked: the path comes back even if the folder could
// not be made.
QString UserDataPath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Tarnell/");
    QDir().mkpath(dir);
    return dir;
}

QString GetTempFolder()
{
    const QString tmp = QDir::tempPath();
    return tmp.isEmpty() ? QString() : withTrailingSeparator(tmp);
}

// A path that ends in a separator has no file name and comes back whole, not as an empty string;
// so does a bare name without a separator.
QString GetFileName(const QString& path)
{
    if (endsWithSeparator(path))
        return path;
    const qsizetype sep = lastSeparator(path);
    return sep < 0 ? path : path.mid(sep + 1);
}

// The trailing separator is kept, so this plus GetFileName gives back "/a/b.txt". A path without a
// separator returns whole, so a result that is not empty does not prove that a folder was named.
QString GetFolderPart(const QString& path)
{
    const qsizetype sep = lastSeparator(path);
    return sep < 0 ? path : path.left(sep + 1);
}

QString GetFolderPartSafe(const QString& path)
{
    return GetFolderPart(path);
}

// Cuts behind the first separator and keeps it, while GetFolderPart cuts behind the last. Without
// a separator the result is empty here.
QString GetRootPath(const QString& path)
{
    const qsizetype sep = firstSeparator(path);
    return sep < 0 ? QString() : path.left(sep + 1);
}


// Only the last dot counts: "a.b.txt" gives "a.b". A name without a dot gives an empty string, not
// the name, so callers that want it unchanged must test for that.
QString RemoveExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.left(dot);
}

QString StripNull(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}



// The caller's folder string is changed too: it gets its trailing separator, so folder plus an
// entry of the result is a full path. The entries themselves are bare names.
QStringList ListFiles(QString& folder, const QString& pattern)
{
    folder = withTrailingSeparator(folder);
    QString filter = pattern.isEmpty() ? QStringLiteral("*.*") : pattern;
    // To Qt "*.*" demands a dot in the name, which would leave out files such as "README"; "*"
    // matches them all.
    if (filter == QLatin1String("*.*"))
        filter = QStringLiteral("*");
    QDir dir(folder);
    dir.setNameFilters({filter});
    dir.setFilter(QDir::Files | QDir::NoDotAndDotDot); // name filters match without case
    dir.setSorting(QDir::Name | QDir::IgnoreCase); // as a Windows folder lists them
    return dir.entryList();
}

QStringList ListFiles(const QString& folder, const QString& pattern)
{
    // The copy is a modifiable string, so the call below picks the overload that takes a reference
    // and does not call itself.
    QString copy = folder;
    return ListFiles(copy, pattern);
}

// Renames inside one folder only. It gives false when the folders differ, when the old path is no
// file, and when the new name is taken, since QFile::rename does not overwrite.
bool RenameFile(const QString& oldPath, const QString& newPath)
{
    if (QFileInfo(oldPath).absolutePath() != QFileInfo(newPath).absolutePath())
        return false;
    if (!QFileInfo(oldPath).isFile())
        return false;
    return QFile::rename(oldPath, newPath);
}

// Returns 1 for a file moved by renaming, 0 when the source is missing or the rename fails, and -1
// for an empty source, which is moved by writing a new empty target and deleting the source.
int MoveFile(const QString& source, const QString& target)
{
    if (!FileExists(source))
        return 0;
    if (QFileInfo(source).size() > 0)
        return QFile::rename(source, target) ? 1 : 0;

    // The target is written before the source is removed, so an error here leaves the source in
    // place.
    tarnell::fileio::replaceAtomically(target, QByteArray());
    QFile src(source);
    src.setPermissions(src.permissions() | QFileDevice::WriteOwner);
    // A source that cannot be deleted is reported by an exception, not by 0; the empty target
    // exists by then.
    if (!src.remove())
        throw tarnell::Error::fromErrno(EACCES, source);
    return -1;
}

bool CreateTempFile(const QString& folder, const QString& prefix, int unique, QString& outPath)
{
    const QString dir = folder.isEmpty() ? GetTempFolder() : localFolder(folder);
    if (dir.isEmpty())
        return false;
    const QString pre = prefix.left(3);
    if (unique != 0) {
        // A given number only builds the name and creates no file. Its low 16 bits are used, in
        // upper-case hexadecimal: 70000 is 0x11170 and gives "1170.tmp" after the prefix, and -1
        // gives "FFFF.tmp".
        outPath = dir + pre + QString::number(unique & 0xFFFF, 16).toUpper() + QStringLiteral(".tmp");
        return true;
    }
    try {
        // With 0 a unique name is requested. If that throws, outPath keeps its former value.
        outPath = tarnell::fileio::createUnique(dir, pre, QStringLiteral(".tmp"));
        return true;
    } catch (const tarnell::Error&) {
        return false;
    }
}

// Removes one line end at most, the counterpart of the one WriteTextFile adds; further blank lines
// at the end stay. Errors from reading are not caught here.
QString ReadTextFile(const QString& path)
{
    QString text = tarnell::text::decode(tarnell::fileio::readAll(path));
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(QLatin1Char('\n')))
        text.chop(1); // a file written on this system ends its last line with LF alone
    return text;
}

void WriteBinaryFile(const QString& path, const QString& text)
{
    tarnell::fileio::replaceAtomically(path, tarnell::text::encode(text));
}

bool WriteTextFile(const QString& text, const QString& path, bool append)
{
    try {
        const QByteArray bytes = tarnell::text::encode(text + QStringLiteral("\r\n"));
        if (append)
            tarnell::fileio::append(path, bytes);
        else
            tarnell::fileio::replaceAtomically(path, bytes);
        return true;
    } catch (const tarnell::Error&) {
        return false;
    }
}

QString ReadIniString(const QString& file, const QString& section, const QString& key)
{
    if (file.isEmpty())
        return {};
    // A missing key and an empty value both give an empty string, and longer values are cut to
    // kMaxValueLength.
    return tarnell::ini::loadOrEmpty(file).value(section, key).value_or(QString()).left(tarnell::ini::kMaxValueLength);
}

bool WriteIniString(const QString& file, const QString& section, const QString& key, const QString& value,
                    QIODevice* openFile)
{
    // With an open device the line goes to its current position, and file and section are not
    // used. True is returned only for a document saved by the branch below.
    if (openFile) {
        openFile->write(tarnell::text::encode(key + QLatin1Char('=') + value + QStringLiteral("\r\n")));
        return false;
    }
    try {
        tarnell::ini::IniDocument doc = tarnell::ini::load(file);
        doc.setValue(section, key, value);
        tarnell::ini::save(file, doc);
        return true;
    } catch (const tarnell::Error&) {
        return false;
    }
}


QString FormatDuration(double seconds, bool withFraction, int& decimals)
{
    // The clamped count is written back, so the caller sees the number of decimals really used.
    decimals = std::clamp(decimals, 1, 6);
    // Written as a negation so that NaN lands here too, along with negative values and those under
    // a hundredth.
    if (!(seconds >= 0.01)) {
        if (!withFraction)
            return QStringLiteral("00:00:00");
        return QStringLiteral("00:00:00,") + QString(decimals, QLatin1Char('0'));
    }
    // For 3725.5 seconds hours is 1 and minutes is 62 - 60 = 2, which leaves 5.5 seconds for the
    // last field.
    const double hours = std::floor(seconds / 3600);
    const double minutes = std::floor(seconds / 60) - 60 * hours;
    const auto two = [](double v) { return QStringLiteral("%1").arg(qint64(v), 2, 10, QLatin1Char('0')); };
    QString text = two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':');
    if (!withFraction)
        return text + two(std::floor(seconds) - 60 * minutes - 3600 * hours);

    const double rest = seconds - 60 * minutes - 3600 * hours;
    QString secs = QLocale().toString(rest, 'f', decimals);
    const QString point = QLocale().decimalPoint();
    // Pads the whole seconds to two digits: with two decimals 5.5 reads "5.50", its point is at
    // index 1, so one zero is added and the result ends in "05.50".
    const qsizetype intDigits = secs.indexOf(point);
    if (intDigits >= 0 && intDigits < 2)
        secs.prepend(QString(2 - intDigits, QLatin1Char('0')));
    return text + secs;
}

QString FormatDuration(double seconds, bool withFraction, const int& decimals)
{
    int copy = decimals;
    return FormatDuration(seconds, withFraction, copy);
}

QString HtmlColorToRGB(QString& color, bool asColorNumber)
{
    // The "#" is removed from the caller's string as well; the overload for constant strings works
    // on a copy.
    if (color.startsWith(QLatin1Char('#')))
        color.remove(0, 1);
    if (color.size() != 6)
        return QStringLiteral("0");
    // Each pair reads up to its first character that is no hexadecimal digit.
    const auto hexDigit = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return int(u - u'0');
        if (u >= u'a' && u <= u'f')
            return int(u - u'a' + 10);
        if (u >= u'A' && u <= u'F')
            return int(u - u'A' + 10);
        return -1;
    };
    const auto pair = [&](int at) {
        int value = 0;
        for (int i = at; i < at + 2; ++i) {
            const int digit = hexDigit(color[i]);
            if (digit < 0)
                break;
            value = value * 16 + digit;
        }
        return value;
    };
    const int r = pair(0), g = pair(2), b = pair(4);
    // Red is the lowest byte: "#FF8000" has the parts 255, 128 and 0 and gives 255 + 256 * 128 =
    // 33023, or "255,128,0" as text.
    if (asColorNumber)
        return QString::number(r + 256 * g + 65536 * b);
    return QStringLiteral("%1,%2,%3").arg(r).arg(g).arg(b);
}

QString HtmlColorToRGB(const QString& color, bool asColorNumber)
{
    QString copy = color;
    return HtmlColorToRGB(copy, asColorNumber);
}

} // namespace QLTModule
