#pragma once

#include <QString>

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
