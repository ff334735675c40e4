#pragma once

// Where cover templates, the pictures they name and the preview picture live.
// Templates and pictures are looked up in the user's covers folder
// ("<XDG data home>/Tarnell/covers/") first, then in the program's read-only
// one ("<program>/covers/"), where the shipped templates are.

#include <QList>
#include <QString>
#include <QStringList>

namespace Covers {

// The covers folders in lookup order, each with a trailing "/".
QStringList coverFolders();

// Tests put folders of their own in place of the two while it lives.
class ScopedCoverFolders {
public:
    explicit ScopedCoverFolders(const QStringList& folders);
    ~ScopedCoverFolders();
    ScopedCoverFolders(const ScopedCoverFolders&) = delete;
    ScopedCoverFolders& operator=(const ScopedCoverFolders&) = delete;

private:
    QStringList previous_;
    bool hadPrevious_;
};

struct TemplateEntry {
    QString name; // the file name without ".ctp"
    QString path;
};

// The ".ctp" files of the covers folders (the ending without regard to case),
// sorted by name without regard to case; a user's template hides a shipped one
// of the same name.
QList<TemplateEntry> ListTemplates();

// The file a template names, for a picture or "if_file_exist:": a full path
// ("/pictures/logo.jpg", or a drive path "E:\logo.jpg") as it stands, or a
// name relative to the covers folders, the first folder holding it; empty
// when a relative name does not exist there or would leave its folder ("..").
// A name the disk's data helped to make (fromData) is only ever such a
// relative name: a full or drive path made from data gives empty.
QString ResolveCoverFile(const QString& name, bool fromData = false);

// The preview picture "Open Preview..." hands to the desktop:
// "<XDG cache home>/Tarnell/_preview.bmp" (the folder is made when missing).
QString PreviewPath();

} // namespace Covers
