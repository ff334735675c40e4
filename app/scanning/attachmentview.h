#pragma once

#include "app/scanning/attachment.h"

#include <QImage>
#include <QWidget>

#include <memory>

namespace tarnell {
template <class Result>
class Background;
}

class QAction;
class QLabel;
class QMenu;

// The attachment box of the disk windows ("Picture1"): a picture attachment
// scaled into the box, any other file as its type's icon and its name, and
// the popup of commands on the right button (a double click opens the file).
// A picture is decoded off the window's thread (a metafile drawn by a child
// process) while the window goes on; the box shows the file's icon and name
// until the picture is there.
// The details window offers every command; the description window only
// "Open" and "Save File As...". Every command acts on the disk the window
// gave it when it loaded. Insert and Remove write to the catalogue at once,
// and only when the window may change the disk.
class AttachmentView : public QWidget {
    Q_OBJECT
public:
    enum class Commands { All, OpenAndSave };
    AttachmentView(Commands commands, QWidget* parent);
    ~AttachmentView() override;

    // The disk whose attachment the box shows. Not writable: Insert and Remove
    // are disabled and nothing is ever written.
    void setDisk(qint32 serial, bool writable);
    qint32 diskSerial() const { return serial_; }
    bool writable() const { return writable_; }

    // A step of loading the window: the attachment of the disk row just read.
    void ShowAttachment(const tarnell::scanning::attachment::Stored& stored);
    // Reads the disk's attachment again and shows it (also when it cannot be read).
    void ShowStored();

    void mnuOpen_Click();
    void mnuPicChange_Click();
    void mnuPicSaveAs_Click();
    void mnuPicClear_Click();

    // Stores the chosen file, or clears the attachment when none is chosen;
    // false when nothing was written.
    bool SaveFileToDB();
    // Writes the stored file to path; false when there was nothing to write or
    // writing failed (the failure is shown).
    bool SaveFileToDisk(const QString& path);
    void UpdatePicture();
    void ClearPicture();

    // Where the picture is drawn; empty when the box shows none.
    QRect pictureRect() const { return picBuf.isNull() ? QRect() : drawn_; }
    // True while the picture is being decoded.
    bool isDrawing() const;

    QString AttachmentName;
    QString AttachmentSourcePath;
    QImage picBuf; // the picture, decoded no larger than the box
    QLabel* FileIcon;
    QLabel* lbNoPic;
    QMenu* mnuPic;
    QAction* mnuOpen;
    QAction* mnuPicChange = nullptr;
    QAction* mnuPicSaveAs;
    QAction* mnuPicClear = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    // Shows the picture when the bytes (or the chosen file's bytes) are one;
    // the icon look when they are not (and while they are decoded).
    void showPicture(const QByteArray& bytes);
    // Shows a decoded picture, or the icon look for a null one.
    void showDecoded(const QImage& picture);
    // Stops decoding the picture of what the box showed before: it never shows.
    void stopDrawing();
    void showError(const QString& text);

    qint32 serial_ = 0;
    bool writable_ = false;
    QRect drawn_;
    std::unique_ptr<tarnell::Background<QImage>> decoding_;
};
