#pragma once

#include "platform/dialogs/dialogs.h"

namespace tarnell::dialogs {

// The dialogs service on Qt Widgets. Text is always shown as plain text.
class QtDialogs : public Service {
public:
    Answer message(const Message& m) override;
    std::optional<QString> input(const Input& in) override;
    FileResult file(const FileRequest& req) override;
    QString folder(const FolderRequest& req) override;
    bool print(QPrinter& printer, QWidget* owner) override;
};

} // namespace tarnell::dialogs
