/*
 * Builds the program's error values: the constructor also keeps the description as UTF-8 bytes for
 * what(), boxText lays number and description out for a message box, and fromErrno turns an errno
 * into a number and a text, with the path as the source.
 */
#include "platform/core/error.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace tarnell {

Error::Error(qint32 number, QString description, QString source)
    : number_(number), description_(std::move(description)), source_(std::move(source)),
      what_(description_.toUtf8())
{
}

QString Error::boxText() const
{
    return description_ + QLatin1Char('\n') + QStringLiteral("Code ") + QString::number(number_);
}

Error Error::fromErrno(int err, const QString& path)
{
    struct Known { int number; const char* text; };
    Known k;
    switch (err) {
    case ENOENT:
        // ENOENT covers a missing file and a missing folder, so the parent is looked up:
        // "/a/b.txt" gives 76 when "/a" is absent, else 53.
        k = (path.isEmpty() || QFileInfo(path).dir().exists()) ? Known{53, "File not found"}
                                                               : Known{76, "Path not found"};
        break;
    case ENOTDIR: k = {76, "Path not found"}; break;
    case ENOSPC: case EDQUOT: k = {61, "Disk full"}; break;
    case ENAMETOOLONG: case EINVAL: case EILSEQ: k = {52, "Bad file name or number"}; break;
    case EIO: k = {57, "Device I/O error"}; break;
    case EACCES: case EPERM: case EROFS: k = {70, "Permission denied"}; break;
    case EEXIST: k = {58, "File already exists"}; break;
    case EMFILE: case ENFILE: k = {67, "Too many files"}; break;
    default: k = {75, "Path/File access error"}; break;
    }
    return Error(k.number, QString::fromLatin1(k.text), path);
}

} // namespace tarnell
