#pragma once

// Helpers of the folder scanner tests: a temporary folder that stands for a
// drive, a log of every signal a scanner raises, and Windows program files
// made in memory.

#include "folderscanner/folderscanner.h"
#include "tests/support/fakevolumes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <functional>

namespace scantest {

// A drive (T unless told otherwise) whose medium is a new temporary folder.
class TreeDrive {
public:
    explicit TreeDrive(QChar letter = QLatin1Char('T'), qint32 serial = 0x1234ABCD,
                       const QString& label = QStringLiteral("TESTDISK"))
        : letter_(letter)
    {
        tarnell::test::FakeVolumes::Medium medium;
        medium.label = label;
        medium.serial = serial;
        folder_ = volumes_.addDrive(letter, tarnell::volumes::TypeFixed, medium);
    }

    // The folder of this system behind a path relative to the drive's root ("A/a1").
    QString native(const QString& relative = {}) const
    {
        return relative.isEmpty() ? folder_ : folder_ + QLatin1Char('/') + relative;
    }
    // "T:\"
    QString root() const { return QString(letter_) + QStringLiteral(":\\"); }
    // The fake volumes, for further drives.
    tarnell::test::FakeVolumes& volumes() { return volumes_; }

    void folder(const QString& relative) const { QDir().mkpath(native(relative)); }
    void file(const QString& relative, const QByteArray& bytes = "x") const
    {
        QFile f(native(relative));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(f.fileName()));
    }

    // The tree of the walk's example: the root holds files r1 and r2 and
    // folders A and B; A holds a1 and folder A1, which holds x; B is empty.
    void exampleTree() const
    {
        file(QStringLiteral("r1"));
        file(QStringLiteral("r2"));
        folder(QStringLiteral("A/A1"));
        file(QStringLiteral("A/a1"));
        file(QStringLiteral("A/A1/x"));
        folder(QStringLiteral("B"));
    }

private:
    tarnell::test::FakeVolumes volumes_;
    QChar letter_;
    QString folder_;
};

// Every signal of a scanner, one short line each, in the order raised:
//   "NewFolder T:\A\ 0 1", "NewFile T:\A\ a1 1", "Scanning T:\A\", "Yield",
//   "Error T:\A\|Unable to scan folder - Path not found|76", "Skipped T:\r1|File not found|53".
// `onEvent` runs inside the handler after the line is recorded.
class EventLog {
public:
    explicit EventLog(QLXFolderScanner::FolderScanner& s)
    {
        using S = QLXFolderScanner::FolderScanner;
        QObject::connect(&s, &S::NewFolder, &s,
                         [this](const QString& path, const QDateTime& created, const QDateTime& modified,
                                qint32 parent, qint32 root, bool childs, qint32 attributes) {
                             folders.push_back({path, created, modified, parent, root, childs, attributes});
                             add(QStringLiteral("NewFolder %1 %2 %3").arg(path).arg(parent).arg(root));
                         });
        QObject::connect(&s, &S::NewFile, &s,
                         [this](const QString& path, const QString& name, const QString& ext, double size,
                                const QDateTime& created, const QDateTime& modified, qint32 root,
                                const QString& version, qint32 attributes) {
                             files.push_back({path, name, ext, size, created, modified, root, version, attributes});
                             add(QStringLiteral("NewFile %1 %2 %3").arg(path, name).arg(root));
                         });
        QObject::connect(&s, &S::ScanningFolder, &s,
                         [this](const QString& path) { add(QStringLiteral("Scanning ") + path); });
        QObject::connect(&s, &S::ProcessYeld, &s, [this] { add(QStringLiteral("Yield")); });
        QObject::connect(&s, &S::Error, &s, [this](const QString& path, const QString& text, qint32 code) {
            add(QStringLiteral("Error %1|%2|%3").arg(path, text).arg(code));
        });
        QObject::connect(&s, &S::FileSkipped, &s, [this](const QString& path, const QString& text, qint32 code) {
            add(QStringLiteral("Skipped %1|%2|%3").arg(path, text).arg(code));
        });
    }

    struct Folder {
        QString path;
        QDateTime created, modified;
        qint32 parent, root;
        bool hasChilds;
        qint32 attributes;
    };
    struct File {
        QString path, name, extension;
        double size;
        QDateTime created, modified;
        qint32 root;
        QString version;
        qint32 attributes;
    };

    // The lines without the yields.
    QStringList withoutYields() const
    {
        QStringList out;
        for (const QString& l : lines)
            if (l != QLatin1String("Yield"))
                out << l;
        return out;
    }
    QStringList errors() const { return lines.filter(QRegularExpression(QStringLiteral("^Error "))); }

    QStringList lines;
    std::vector<Folder> folders;
    std::vector<File> files;
    std::function<void(const QString&)> onEvent;

private:
    void add(const QString& line)
    {
        lines << line;
        if (onEvent)
            onEvent(line);
    }
};

// The event lines of the example tree walked from the root by a fresh object
// (recursive, every item, no mask).
inline QStringList exampleEvents()
{
    return {
        QStringLiteral("NewFolder T:\\ -1 0"),     QStringLiteral("Yield"),
        QStringLiteral("Scanning T:\\"),           QStringLiteral("Yield"),
        QStringLiteral("NewFile T:\\ r1 0"),       QStringLiteral("Yield"),
        QStringLiteral("NewFile T:\\ r2 0"),       QStringLiteral("Scanning T:\\"),
        QStringLiteral("Yield"),                   QStringLiteral("NewFolder T:\\A\\ 0 1"),
        QStringLiteral("Yield"),                   QStringLiteral("NewFile T:\\A\\ a1 1"),
        QStringLiteral("Scanning T:\\A\\"),        QStringLiteral("Yield"),
        QStringLiteral("NewFolder T:\\A\\A1\\ 1 2"), QStringLiteral("Yield"),
        QStringLiteral("NewFile T:\\A\\A1\\ x 2"), QStringLiteral("Scanning T:\\A\\A1\\"),
        QStringLiteral("Yield"),                   QStringLiteral("NewFolder T:\\B\\ 0 3"),
        QStringLiteral("Scanning T:\\B\\"),
    };
}

// --- Windows program files ---------------------------------------------------

struct PeSpec {
    bool pe64 = false;
    bool resource = true;         // a resource directory at all
    bool versionResource = true;  // a version resource in it
    bool looping = false;         // every directory entry points back at the root directory
    quint32 signature = 0xFEEF04BD;
    std::array<quint16, 4> version{1, 2, 3, 4};
};

// A minimal PE image with one ".rsrc" section holding (or not) a version
// resource whose product version differs from its file version.
inline QByteArray makePe(const PeSpec& spec)
{
    QByteArray f(0x200, '\0');
    const auto put16 = [](QByteArray& b, int at, quint16 v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8);
    };
    const auto put32 = [&](QByteArray& b, int at, quint32 v) {
        put16(b, at, quint16(v & 0xFFFF));
        put16(b, at + 2, quint16(v >> 16));
    };
    f[0] = 'M';
    f[1] = 'Z';
    put32(f, 0x3C, 0x40);
    f[0x40] = 'P';
    f[0x41] = 'E';
    put16(f, 0x44, spec.pe64 ? 0x8664 : 0x14C);
    put16(f, 0x46, 1); // one section
    const int optionalSize = spec.pe64 ? 240 : 224;
    put16(f, 0x54, quint16(optionalSize));
    const int opt = 0x58;
    put16(f, opt, spec.pe64 ? 0x20B : 0x10B);
    const int dirs = opt + (spec.pe64 ? 112 : 96);
    put32(f, dirs - 4, 16);

    // The resource section at file offset 0x200, address 0x1000.
    QByteArray r(0x100, '\0');
    const auto directory = [&](int at, quint32 id, quint32 target) {
        put16(r, at + 14, 1); // one entry with an id
        put32(r, at + 16, id);
        put32(r, at + 20, target);
    };
    constexpr quint32 kDir = 0x80000000u;
    if (spec.looping) {
        put16(r, 14, 2);
        put32(r, 16, 1);
        put32(r, 20, kDir | 0);
        put32(r, 24, 16);
        put32(r, 28, kDir | 0);
    } else {
        directory(0x00, spec.versionResource ? 16 : 14, kDir | 0x18);
        directory(0x18, 1, kDir | 0x30);
        directory(0x30, 0x409, 0x48);
    }
    put32(r, 0x48, 0x1000 + 0x58); // the data entry: address and size
    put32(r, 0x4C, 92);
    const int v = 0x58;
    put16(r, v, 92);
    put16(r, v + 2, 52);
    const QString key = QStringLiteral("VS_VERSION_INFO");
    for (int i = 0; i < key.size(); ++i)
        put16(r, v + 6 + 2 * i, key.at(i).unicode());
    const int fixed = v + 40;
    put32(r, fixed, spec.signature);
    put32(r, fixed + 4, 0x10000);
    put32(r, fixed + 8, (quint32(spec.version[0]) << 16) | spec.version[1]);
    put32(r, fixed + 12, (quint32(spec.version[2]) << 16) | spec.version[3]);
    put32(r, fixed + 16, 0x00090009); // product version 9.9.9.9, never reported
    put32(r, fixed + 20, 0x00090009);

    if (spec.resource) {
        put32(f, dirs + 16, 0x1000);
        put32(f, dirs + 20, quint32(r.size()));
    }
    const int section = opt + optionalSize;
    f.replace(section, 6, ".rsrc\0", 6);
    put32(f, section + 8, quint32(r.size()));  // virtual size
    put32(f, section + 12, 0x1000);            // address
    put32(f, section + 16, quint32(r.size())); // stored size
    put32(f, section + 20, 0x200);             // stored at
    return f + r;
}

} // namespace scantest
