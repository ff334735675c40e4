#pragma once

#include "platform/volumes/serial.h"

#include <QString>

#include <optional>

// Optical drives: whether a disc is in, whether it holds audio tracks only,
// its table of contents, and opening the tray.
namespace tarnell::volumes::cdrom {

struct DiscStatus {
    bool present = false;
    bool audio = false;           // every track is an audio track
    std::optional<serial::Toc> toc; // when the disc has a readable one
};

// One look at the drive: one open, the drive's status and the disc's table
// of contents. The open never waits for the drive and never closes an open
// tray.
DiscStatus discStatus(const QString& device);
// Opens the tray; 0 on success, otherwise libcdio's (negative) result.
int eject(const QString& device);

} // namespace tarnell::volumes::cdrom
