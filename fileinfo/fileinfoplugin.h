#pragma once

// What both file-information plug-ins share: the _FileINFO members the host
// calls by name, the supported list, the version text and the description
// window. A plug-in derives from FileInfoPlugin and supplies the text for an
// index of its list.

#include <QObject>
#include <QString>
#include <QStringList>

namespace fileinfo {

struct VersionNumbers {
    int major = 0;
    int minor = 0;
    int revision = 0;
};

class FileInfoPlugin : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Version READ Version CONSTANT)
    Q_PROPERTY(qint16 SupportedFilesCount READ SupportedFilesCount CONSTANT)

public:
    ~FileInfoPlugin() override;

    // The text for the file at strPath read as entry Index of the supported
    // list (the index alone chooses the reader, not the path's extension).
    // Never throws: any failure answers the empty text.
    Q_INVOKABLE QString GetFileInfo(const QString& strPath, qint16 Index);

    // "major.minor.revision".
    QString Version() const;

    // Shows the description window modally, without an owner, and returns when
    // the user has closed it.
    Q_INVOKABLE void ShowPluginDescription();

    // The highest index of the supported list, not the number of entries.
    qint16 SupportedFilesCount() const { return qint16(supported_.size() - 1); }

    // Entry Index of the supported list (extensions with their dot, upper case,
    // several joined by ";*"); empty outside 0 to SupportedFilesCount.
    Q_INVOKABLE QString SupportedFile(qint16 Index) const;

protected:
    FileInfoPlugin(QStringList supported, VersionNumbers version, QString descriptionCaption);

    // The text for a valid or invalid index; may throw, GetFileInfo catches.
    virtual QString fileInfo(const QString& path, qint16 index) = 0;

    // The code page of single-byte texts in the files, as the plug-in found it
    // when it was created (userCodePage).
    const QString& codePage() const { return codePage_; }

private:
    const QStringList supported_;
    const VersionNumbers version_;
    const QString descriptionCaption_;
    const QString codePage_;
};

// The user's code page for single-byte texts in tags and pictures, the
// system code page of this program: the setting "CodePage" of section "General"
// (a name such as "windows-1251" or "ISO-8859-2"), else the Windows code page
// of the locale's language.
QString userCodePage();

} // namespace fileinfo
