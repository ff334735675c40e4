#pragma once

#include "platform/volumes/serial.h"

#include <QString>

#include <optional>

// Optical drives: whether a disc is in, whether it holds audio tracks only,
// its table of contents, and opening the tray. Disc contents go through
// libcdio; presence through the CD-ROM ioctl, which never closes an open tray.
namespace tarnell::volumes::cdrom {

struct DiscStatus {
    bool present = false;
    bool audio = false; // every track is an audio track
};

DiscStatus discStatus(const QString& device);
// The table of contents of the disc in the drive; nullopt without a readable one.
std::optional<serial::Toc> readToc(const QString& device);
// Opens the tray; 0 on success, otherwise libcdio's (negative) result.
int eject(const QString& device);

} // namespace tarnell::volumes::cdrom
