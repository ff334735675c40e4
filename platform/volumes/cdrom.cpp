#include "platform/volumes/cdrom.h"

#include <QFile>

#include <cdio/cdio.h>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarnell::volumes::cdrom {

namespace {

// The table of contents through the kernel's CD-ROM ioctls, in logical block
// addresses; audio when no track carries the data flag.
std::optional<serial::Toc> readToc(int fd, bool* audio)
{
    cdrom_tochdr header {};
    if (::ioctl(fd, CDROMREADTOCHDR, &header) != 0 || header.cdth_trk0 == 0 || header.cdth_trk1 < header.cdth_trk0)
        return std::nullopt;
    const auto entry = [fd](int track, cdrom_tocentry* e) {
        *e = cdrom_tocentry{};
        e->cdte_track = quint8(track);
        e->cdte_format = CDROM_LBA;
        return ::ioctl(fd, CDROMREADTOCENTRY, e) == 0;
    };
    serial::Toc toc;
    bool allAudio = true;
    for (int t = header.cdth_trk0; t <= header.cdth_trk1; ++t) {
        cdrom_tocentry e;
        if (!entry(t, &e))
            return std::nullopt;
        toc.trackStarts.append(e.cdte_addr.lba);
        if (e.cdte_ctrl & CDROM_DATA_TRACK)
            allAudio = false;
    }
    cdrom_tocentry leadout;
    if (!entry(CDROM_LEADOUT, &leadout))
        return std::nullopt;
    toc.leadout = leadout.cdte_addr.lba;
    *audio = allAudio;
    return toc;
}

} // namespace

DiscStatus discStatus(const QString& device)
{
    DiscStatus s;
    // O_NONBLOCK: opening without it may close an open tray, or fail on an empty drive.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return s;
    s.present = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_DISC_OK;
    if (s.present)
        s.toc = readToc(fd, &s.audio);
    ::close(fd);
    return s;
}

int eject(const QString& device)
{
    const driver_return_code_t rc = cdio_eject_media_drive(QFile::encodeName(device).constData());
    return rc == DRIVER_OP_SUCCESS ? 0 : int(rc);
}

} // namespace tarnell::volumes::cdrom
