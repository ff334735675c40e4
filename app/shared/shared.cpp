/*
 * Decides what counts as an audio CD: virtual mode first, then setting, then drive.
 */
#include "app/shared/shared.h"

#include "app/shared/appsettings.h"
#include "platform/volumes/volumes.h"

bool Globals::IsAudioCD(const QString& drive)
{
    if (VirtualMediaMode)
        return false;
    return appSettings().sForceAudioCD || tarnell::volumes::isAudioDisc(drive);
}
