#pragma once

#include <QString>

#include <utility>

// Event sounds through the desktop's sound theme (libcanberra), falling back to
// the terminal bell. Playing never blocks the caller.
namespace tarnell::sound {

class Output {
public:
    virtual ~Output() = default;
    // A named event of the sound theme ("message", "dialog-warning" ...).
    virtual void playEvent(const QString& eventId) = 0;
    // A sound file.
    virtual void playFile(const QString& path) = 0;
    // Whether the computer has a sound output at all (a sound card, or a sound
    // server to play through).
    virtual bool hasOutputDevice() const { return true; }

    // True the first time it is asked, false ever after: a missing device is
    // reported once per output.
    bool firstReportOfNoDevice() { return !std::exchange(noDeviceReported_, true); }

private:
    bool noDeviceReported_ = false;
};

Output& output();
// Installs an output (not owned); nullptr puts the desktop one back.
void install(Output* o);

// The sound theme's event for a Windows system sound name ("Notify",
// "SystemExclamation" ...); unknown names give "bell".
QString eventIdFor(const QString& systemSoundName);

// Plays a system sound name or a sound file (a text with a path separator or a
// ".wav", ".ogg" or ".oga" ending is a file).
void play(const QString& sound);

} // namespace tarnell::sound
