#pragma once

#include "platform/db/database.h"

#include <QString>

#include <memory>

class QWidget;

namespace tarnell::catalogue {

// Opens another catalogue file read-only, to take things over from it (the
// loaner import). The default password is tried first, silently; after each
// refusal the password dialog asks again, and a refused password other than the
// default is told first ("<description>\nCode <number>", exclamation icon).
// Any other failure is told in a plain box ("<description>\nCode:<number>").
// Returns the open connection, or nothing: then cancelled says whether the user
// cancelled the password dialog. The typed password is cleared after use.
std::unique_ptr<db::Connection> OpenOtherCatalogueReadOnly(const QString& path, QWidget* owner,
                                                           bool* cancelled = nullptr);

} // namespace tarnell::catalogue
