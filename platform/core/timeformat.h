#pragma once

#include <QString>

namespace tarnell::text {

// A locale's time format without the time zone some locales add, wherever it
// stands ("h:mm:ss AP t", "t HH:mm:ss", "H:mm:ss (t)", its brackets and blanks
// with it): a time of day as stored has no zone, so none is shown.
QString timeFormatWithoutZone(const QString& format);

} // namespace tarnell::text
