#include "platform/volumes/cdrom.h"

#include <QFile>

#include <cdio/cdio.h>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarnell::volumes::cdrom {

namespace {

// libcdio's handle, released on every path.
class Handle {
public:
    explicit Handle(const QString& device) : p_(cdio_open(QFile::encodeName(device).constData(), DRIVER_LINUX)) {}
    ~Handle()
    {
        if (p_)
            cdio_destroy(p_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    CdIo_t* get() const { return p_; }

private:
    CdIo_t* p_;
};

bool discInDrive(const QString& device)
{
    // O_NONBLOCK: opening without it may close an open tray, or fail on an empty drive.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    ::close(fd);
    return status == CDS_DISC_OK;
}

} // namespace

DiscStatus discStatus(const QString& device)
{
    DiscStatus s;
    s.present = discInDrive(device);
    if (!s.present)
        return s;
    const Handle cd(device);
    if (!cd.get())
        return s;
    const track_t first = cdio_get_first_track_num(cd.get());
    const track_t count = cdio_get_num_tracks(cd.get());
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return s;
    s.audio = true;
    for (track_t t = first; t < first + count; ++t)
        if (cdio_get_track_format(cd.get(), t) != TRACK_FORMAT_AUDIO)
            s.audio = false;
    return s;
}

std::optional<serial::Toc> readToc(const QString& device)
{
    if (!discInDrive(device))
        return std::nullopt;
    const Handle cd(device);
    if (!cd.get())
        return std::nullopt;
    const track_t first = cdio_get_first_track_num(cd.get());
    const track_t count = cdio_get_num_tracks(cd.get());
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return std::nullopt;
    serial::Toc toc;
    for (track_t t = first; t < first + count; ++t) {
        const lsn_t lsn = cdio_get_track_lsn(cd.get(), t);
        if (lsn == CDIO_INVALID_LSN)
            return std::nullopt;
        toc.trackStarts.append(lsn);
    }
    const lsn_t leadout = cdio_get_track_lsn(cd.get(), CDIO_CDROM_LEADOUT_TRACK);
    if (leadout == CDIO_INVALID_LSN)
        return std::nullopt;
    toc.leadout = leadout;
    return toc;
}

int eject(const QString& device)
{
    const driver_return_code_t rc = cdio_eject_media_drive(QFile::encodeName(device).constData());
    return rc == DRIVER_OP_SUCCESS ? 0 : int(rc);
}

} // namespace tarnell::volumes::cdrom
