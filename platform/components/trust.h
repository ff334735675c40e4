#pragma once

#include <QString>

namespace tarnell::components {

// Why code at this path may not be loaded, or an empty text when it may. The
// path is resolved (links followed); the file or folder it names and every
// folder above it must belong to root or to this user, and none may be
// writable by anyone else: all users, or a group other than root's and the
// owner's private group (a group of the owner's name with no other member, as
// the umask 002 of many distributions makes folders writable for). Folders
// above may be world-writable when sticky (/tmp), since nobody else can then
// move what lies in them.
QString untrustedReason(const QString& path);

} // namespace tarnell::components
