#pragma once

#include "platform/shell/shell.h"
#include "platform/sound/sound.h"

#include <QEvent>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace tarnell::test {

// Installed while it lives: records what the program asked the desktop to open
// or start, and starts nothing.
class RecordingLauncher : public shell::Launcher {
public:
    struct Started {
        QString program;
        QStringList args;
        QString workingDir;
    };

    RecordingLauncher();
    ~RecordingLauncher() override;
    RecordingLauncher(const RecordingLauncher&) = delete;
    RecordingLauncher& operator=(const RecordingLauncher&) = delete;

    bool openUrl(const QUrl& url) override;
    bool startDetached(const QString& program, const QStringList& args, const QString& workingDir,
                       qint64* pid) override;

    QList<QUrl> opened;
    QList<Started> started;
    bool succeed = true;
};

// Counts the paints of the widgets it is installed on as their event filter.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// Installed while it lives: records the sounds played.
class RecordingSound : public sound::Output {
public:
    RecordingSound();
    ~RecordingSound() override;
    RecordingSound(const RecordingSound&) = delete;
    RecordingSound& operator=(const RecordingSound&) = delete;

    void playEvent(const QString& eventId) override { events << eventId; }
    void playFile(const QString& path) override { files << path; }
    bool hasOutputDevice() const override { return device; }

    bool device = true; // false: a computer without sound output

    QStringList events;
    QStringList files;
};

} // namespace tarnell::test
