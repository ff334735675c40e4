/*
 * Gives callers the version numbers held in three TARNELL_VERSION macros.
 */
#include "app/about/appversion.h"

AppVersion appVersion() { return {TARNELL_VERSION_MAJOR, TARNELL_VERSION_MINOR, TARNELL_VERSION_PATCH}; }
