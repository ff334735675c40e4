/*
 * Builds the 44-byte track records of an audio disc and keeps a folder's track files in step with
 * the disc. present writes the record from cdaFile under each name from fileName, then deletes
 * track files the disc does not have; withdraw deletes them all but leaves the folder. The folder
 * is the only state, so presenting the same disc again rewrites no unchanged file.
 */
#include "platform/volumes/audiotracks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

namespace tarnell::volumes::audiotracks {

namespace {

constexpr char kFolderOfDrives[] = "tarnell-audio-cd";
constexpr quint32 kLeadIn = 150; // the 2-second lead-in, 75 frames a second

// Writes in place without a bounds check; the caller's array must already reach past the field.
void put32(QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }
void put16(QByteArray& b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }

// Frames as frame, second, minute and a zero byte.
void putMsf(QByteArray& b, int at, quint32 frames)
{
    // 10000 frames give frame 25, second 13, minute 2, since 2 * 4500 + 13 * 75 + 25 = 10000. The
    // minute has one byte and is capped at 255.
    b[at] = char(frames % 75);
    b[at + 1] = char((frames / 75) % 60);
    b[at + 2] = char(std::min<quint32>(frames / (75 * 60), 255));
    b[at + 3] = 0;
}

// Eleven characters leave exactly two between "TRACK" and ".cda". Cleaning up goes by this test,
// so files with other names in the folder are left alone.
bool isTrackFile(const QString& name)
{
    return name.size() == 11 && name.startsWith(QLatin1String("TRACK")) && name.endsWith(QLatin1String(".cda"));
}

} // namespace

QString fileName(int number)
{
    return QStringLiteral("TRACK%1.cda").arg(number, 2, 10, QLatin1Char('0'));
}

QByteArray cdaFile(const serial::Toc& toc, int index, quint32 discSerial)
{
    QByteArray b(44, '\0');
    if (index < 0 || index >= toc.trackStarts.size())
        return {};
    const qint32 start = toc.trackStarts[index];
    // A track runs to the start of the next one, the last to the lead-out. Starts out of order
    // give length 0 rather than a huge unsigned number.
    const qint32 end = index + 1 < toc.trackStarts.size() ? toc.trackStarts[index + 1] : toc.leadout;
    const quint32 length = end > start ? quint32(end - start) : 0;
    b.replace(0, 4, "RIFF");
    // Each size counts the bytes after its own field: 44 - 8 = 36 for the whole record, 44 - 20 =
    // 24 for the "fmt " part.
    put32(b, 4, 36);
    b.replace(8, 8, "CDDAfmt ");
    put32(b, 16, 24);
    put16(b, 20, 1);
    put16(b, 22, quint16(index + 1));
    put32(b, 24, discSerial);
    put32(b, 28, quint32(std::max(start, 0)));
    put32(b, 32, length);
    // Only this start includes the lead-in: a track at sector 0 shows 0 above but second 2 here.
    // The length needs no such offset.
    putMsf(b, 36, quint32(std::max(start, 0)) + kLeadIn);
    putMsf(b, 40, length);
    return b;
}

QString folderFor(const QString& device)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    QString name = QFileInfo(device).fileName();
    name.replace(QLatin1Char(':'), QLatin1Char('_'));
    // These names would make the path end at the folder of drives or above it instead of in a
    // folder of its own.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("disc");
    return base + QLatin1Char('/') + QLatin1String(kFolderOfDrives) + QLatin1Char('/') + name;
}

bool present(const QString& folder, const serial::Toc& toc)
{
    const std::optional<quint32> serial = serial::tocSerial(toc);
    if (!serial)
        return false;
    const QFileInfo parent(QFileInfo(folder).path());
    if (!QDir().mkpath(folder))
        return false;
    // Private to the user: the tracks' folder and the program's own folder of
    // drives above it, never a folder others share that a caller's folder lies in.
    const auto privateOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (parent.fileName() == QLatin1String(kFolderOfDrives))
        QFile::setPermissions(parent.filePath(), privateOnly);
    QFile::setPermissions(folder, privateOnly);
    QStringList wanted;
    for (int i = 0; i < toc.trackStarts.size(); ++i) {
        const QString name = fileName(i + 1);
        wanted << name;
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray bytes = cdaFile(toc, i, *serial);
        QFile old(path);
        // Reading up to 64 bytes, more than a record has, also exposes a longer file that merely
        // begins with the right bytes.
        if (old.open(QIODevice::ReadOnly) && old.read(64) == bytes)
            continue;
        old.close();
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            return false;
    }
    // Reached only when every wanted file is in place; a failed write returns earlier and leaves
    // older track files where they are.
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isTrackFile(name) && !wanted.contains(name))
            QFile::remove(dir.filePath(name));
    return true;
}

void withdraw(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isTrackFile(name))
            QFile::remove(dir.filePath(name));
}

} // namespace tarnell::volumes::audiotracks
