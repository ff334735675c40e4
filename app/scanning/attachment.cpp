/*
 * Moves a disk's attached file between the file system and the CDS table, and judges from a name
 * and its first bytes how the file may be shown or opened. store, clear and saveTo each start with
 * read, which finds the row by serial; readBytes takes the row number that read returned. Bytes
 * travel through db::Blob in pieces of kChunkBytes, so store has to give the column its full
 * length before it writes. makeCopy joins the parts: a unique name in privateFolder, the stored
 * name fitted behind it, and saveTo for the bytes.
 */
#include "app/scanning/attachment.h"

#include "app/catalogue/globals.h"
#include "app/controls/twips.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/error.h"
#include "platform/core/inputfile.h"
#include "platform/db/database.h"

#include <QFile>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>

namespace tarnell::scanning::attachment {

namespace {

constexpr int kNameMax = 255; // bytes of one file name

// Types the desktop may run, or hand to something that runs them, when asked
// to open a file of them.
constexpr const char* kRunnableTypes[] = {
    "application/x-executable",      "application/x-pie-executable", "application/x-sharedlib",
    "application/x-shellscript",     "application/x-desktop",        "application/x-ms-dos-executable",
    "application/x-msdownload",      "application/x-msi",            "application/vnd.microsoft.portable-executable",
    "application/vnd.appimage",      "application/x-java-archive",   "application/x-ms-shortcut",
};

bool runnable(const QMimeType& type)
{
    // inherits also accepts aliases and descendants of a listed type, so a script type derived
    // from the shell script type counts without an entry of its own.
    for (const char* name : kRunnableTypes) {
        if (type.inherits(QString::fromLatin1(name)))
            return true;
    }
    return false;
}

// The name cut (before its extension) until its file-system form fits in bytes.
QString fitName(const QString& name, int bytes)
{
    // A dot at position 0 starts no extension here: ".readme" is all base, while "a.tar.gz" splits
    // into "a.tar" and ".gz".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString base = dot > 0 ? name.left(dot) : name;
    QString ext = dot > 0 ? name.mid(dot) : QString();
    if (QFile::encodeName(ext).size() > bytes / 2)
        ext.clear(); // an extension that long is no file type
    // The limit is in bytes but the cut is in characters, so the encoded length is measured again
    // after each one. A surrogate pair goes as a whole, since half of it could not be encoded.
    // With 10 bytes, "abcdefgh.txt" becomes "abcdef.txt".
    while (!base.isEmpty() && QFile::encodeName(base + ext).size() > bytes)
        base.chop(base.size() >= 2 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
    // When nothing of the base fits, the extension is given up too. The max matters because left()
    // with a negative count returns the whole string.
    return base.isEmpty() ? QStringLiteral("attachment").left(std::max(0, bytes)) : base + ext;
}

} // namespace

QString extensionOf(const QString& name)
{
    return QLTModule::GetExtension(name, true).toLower();
}

Kind kindOf(const QString& name)
{
    const QString ext = extensionOf(name);
    for (const char* e : {".jpg", ".gif", ".bmp", ".wmf"}) {
        if (ext == QLatin1String(e))
            return Kind::Picture;
    }
    for (const char* e : {".exe", ".com", ".bat", ".js", ".vbs", ".reg"}) {
        if (ext == QLatin1String(e))
            return Kind::Executable;
    }
    return Kind::Other;
}

// Any one sign is enough, and the cheap tests come first. An empty head is allowed: the name alone
// then decides.
bool mayRun(const QString& name, const QByteArray& head)
{
    if (kindOf(name) == Kind::Executable)
        return true;
    // The literal is split because "\x7fE" would be read as one longer hex escape. The desktop
    // entry header is searched for throughout head, as comment lines may stand before it.
    if (head.startsWith("\x7f" "ELF") || head.startsWith("#!") || head.contains("[Desktop Entry]"))
        return true;
    const QMimeDatabase types;
    // Asked twice on purpose: the first call weighs name and content together, the second goes by
    // the extension alone, so harmless-looking content does not hide a runnable name.
    return runnable(types.mimeTypeForFileNameAndData(plainName(name), head))
        || runnable(types.mimeTypeForFile(plainName(name), QMimeDatabase::MatchExtension));
}

QString plainName(const QString& name)
{
    // Without any separator both searches give -1, and mid(0) keeps the whole name.
    const qsizetype sep = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString plain = name.mid(sep + 1);
    // Control characters go before the test below, so a name that is ".." once they are removed is
    // still caught.
    plain.removeIf([](QChar ch) { return ch.category() == QChar::Other_Control; });
    if (plain.isEmpty() || plain == QLatin1String(".") || plain == QLatin1String(".."))
        return QStringLiteral("attachment");
    return plain;
}

QString saveFilter(const QString& name)
{
    const QString e = extensionOf(name).mid(1);
    return e + QStringLiteral(" file (*.") + e + QStringLiteral(")|*.") + e;
}

QIcon iconFor(const QString& name)
{
    // MatchExtension looks at the name only, so no such file needs to exist on disk.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(plainName(name), QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}

QRect previewRect(QSize picture, QSize box)
{
    qint32 w = 0, h = 0;
    Globals::FitToBox(picture.width(), picture.height(), box.width(), box.height(), w, h);
    // In a box 80 high, a picture drawn 51 high starts at 40 - 25.5 = 14.5, which becomes 14; one
    // drawn 53 high starts at 13.5, which also becomes 14.
    const auto x = controls::nearest(box.width() / 2.0 - w / 2.0);
    const auto y = controls::nearest(box.height() / 2.0 - h / 2.0);
    return QRect(int(x), int(y), w, h);
}

// --- the catalogue -----------------------------------------------------------------------

Stored read(db::Connection& c, qint32 serial)
{
    // Only the length and the Null state of FILE are asked for, not its bytes. If several rows
    // share the serial, the lowest ID wins, so every caller lands on the same row.
    db::Statement s = c.prepare(QStringLiteral("SELECT ID, FILENAME, typeof(FILE) <> 'null', length(FILE) FROM CDS "
                                               "WHERE SerialNO = ? ORDER BY ID LIMIT 1"));
    s.bind(1, serial);
    Stored r;
    if (!s.step())
        return r;
    r.diskFound = true;
    r.row = s.integer(0);
    r.named = !s.isNull(1);
    r.name = s.text(1);
    r.hasBytes = s.boolean(2);
    r.size = s.integer(3);
    return r;
}

QByteArray readBytes(db::Connection& c, qint64 row, qint64 maxBytes)
{
    db::Statement s = c.prepare(QStringLiteral("SELECT typeof(FILE) <> 'null', length(FILE) FROM CDS WHERE ID = ?"));
    s.bind(1, row);
    // The length is checked before any byte is fetched, so an oversized value costs no memory. A
    // zero-length value also ends here, and the caller cannot tell it from Null.
    if (!s.step() || !s.boolean(0) || s.integer(1) > maxBytes || s.integer(1) == 0)
        return {};
    const db::Blob blob(c, QStringLiteral("CDS"), QStringLiteral("FILE"), row, false);
    QByteArray bytes;
    bytes.reserve(blob.size());
    for (int at = 0; at < blob.size(); at += kChunkBytes)
        bytes += blob.read(at, kChunkBytes);
    return bytes;
}

bool store(db::Connection& c, qint32 serial, const QString& name, const QString& sourcePath)
{
    InputFile in(sourcePath);
    const qint64 size = in.length();
    // Checked before the transaction starts. Exactly kMaxBytes still passes; this bound also keeps
    // the int offsets used for the blob in range.
    if (size > kMaxBytes) {
        throw Error(7, QStringLiteral("The file \"%1\" is too large to attach (%2). A disk can carry a file of at most %3.")
                           .arg(QLTModule::GetFileName(sourcePath), QLTModule::FormatBytes(double(size)),
                                QLTModule::FormatBytes(double(kMaxBytes))));
    }
    // The lookup runs inside the transaction, so the row found is the row written.
    db::Transaction t(c);
    const Stored s = read(c, serial);
    if (!s.diskFound)
        return false;
    // Room for the bytes first, then the bytes piece by piece into it.
    c.prepare(QStringLiteral("UPDATE CDS SET FILENAME = ?, FILE = zeroblob(?) WHERE ID = ?"))
        .bindAll(name, size, s.row)
        .run();
    // An open blob cannot change its length, hence the zeroblob of the exact size above. An empty
    // file skips this block and leaves a zero-length value that is not Null.
    if (size > 0) {
        db::Blob blob(c, QStringLiteral("CDS"), QStringLiteral("FILE"), s.row, true);
        // Blob offsets count from 0, file positions from 1. A file of 2500000 bytes goes in as
        // 1048576, 1048576 and 402848 bytes.
        for (qint64 at = 0; at < size; at += kChunkBytes)
            blob.write(int(at), in.read(at + 1, std::min<qint64>(kChunkBytes, size - at))); // 1-based
    }
    t.commit();
    return true;
}

bool clear(db::Connection& c, qint32 serial)
{
    db::Transaction t(c);
    const Stored s = read(c, serial);
    if (!s.diskFound)
        return false;
    c.prepare(QStringLiteral("UPDATE CDS SET FILENAME = NULL, FILE = NULL WHERE ID = ?")).bindAll(s.row).run();
    t.commit();
    return true;
}

bool saveTo(db::Connection& c, qint32 serial, const QString& path)
{
    const Stored s = read(c, serial);
    // A zero-length value passes this test: the loop below then does nothing and commit makes an
    // empty file.
    if (!s.diskFound || !s.hasBytes)
        return false;
    const auto failed = [&](const QString& what) {
        return Error(75, QStringLiteral("Path/File access error: ") + path + QStringLiteral(" (") + what
                             + QLatin1Char(')'));
    };
    // QSaveFile writes beside the target and renames on commit, so a throw before that leaves an
    // existing file at path untouched.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw failed(out.errorString());
    const db::Blob blob(c, QStringLiteral("CDS"), QStringLiteral("FILE"), s.row, false);
    for (int at = 0; at < blob.size(); at += kChunkBytes) {
        const QByteArray chunk = blob.read(at, kChunkBytes);
        if (out.write(chunk) != chunk.size())
            throw failed(out.errorString());
    }
    if (!out.commit())
        throw failed(out.errorString());
    return true;
}

// --- copies to open -------------------------------------------------------------------------

QString privateFolder()
{
    // Lives until the program ends, then goes with everything in it.
    static QTemporaryDir folder(QLTModule::GetTempFolder() + QStringLiteral("tarnell-XXXXXX"));
    // The static is built once: if the folder could not be made, later calls return empty as well
    // and do not try again.
    return folder.isValid() ? folder.path() + QLatin1Char('/') : QString();
}

QString makeCopy(db::Connection& c, qint32 serial, const QString& name)
{
    const QString folder = privateFolder();
    QString unique;
    if (folder.isEmpty() || !QLTModule::CreateTempFile(folder, QStringLiteral("kvr"), 0, unique))
        return {};
    // The prefix shares the name limit: "kvrXXXXXX.tmp_" takes 14 bytes and leaves 241 for the
    // attachment's own name. The unique file itself stays beside the copy to keep the name taken.
    const QString prefix = QLTModule::GetFileName(unique) + QLatin1Char('_');
    const QString copy = unique + QLatin1Char('_') + fitName(plainName(name), kNameMax - int(QFile::encodeName(prefix).size()));
    if (!saveTo(c, serial, copy))
        return {};
    return copy;
}

} // namespace tarnell::scanning::attachment
