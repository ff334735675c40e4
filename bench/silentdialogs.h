#pragma once

// For benchmarks that run windows: every box is answered OK, silently, and
// nothing is asked of the user.

#include "platform/dialogs/dialogs.h"

#include <optional>

namespace benchdialogs {

class Silent : public tarnell::dialogs::Service {
public:
    tarnell::dialogs::Answer message(const tarnell::dialogs::Message&) override { return tarnell::dialogs::Answer::OK; }
    std::optional<QString> input(const tarnell::dialogs::Input&) override { return std::nullopt; }
    tarnell::dialogs::FileResult file(const tarnell::dialogs::FileRequest&) override { return {}; }
    QString folder(const tarnell::dialogs::FolderRequest&) override { return {}; }
    bool print(QPrinter&, QWidget*) override { return false; }
};

} // namespace benchdialogs
