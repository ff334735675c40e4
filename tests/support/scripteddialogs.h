#pragma once

#include "platform/dialogs/dialogs.h"

#include <QList>
#include <QString>

#include <deque>
#include <memory>
#include <variant>

namespace tarnell::test {

// A dialogs service for tests: answers come from a queue, every box shown is
// recorded, and a box for which no answer of its kind is queued fails the test
// (and answers Cancel). While it lives it is the installed service; the one it
// replaced comes back when it ends. Unused answers fail the test too.
class ScriptedDialogs : public dialogs::Service {
public:
    enum class Kind { Message, Input, File, Folder, Print };

    struct Shown {
        Kind kind = Kind::Message;
        QString text; // message text, input prompt
        QString title;
        dialogs::Icon icon = dialogs::Icon::None;
        dialogs::Buttons buttons = dialogs::Buttons::OK;
        bool masked = false;
        QChar maskChar;
        QString defaultText;
        dialogs::FileRequest file; // for Kind::File
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Queue the answer to the next box of that kind.
    ScriptedDialogs& answer(dialogs::Answer a);
    ScriptedDialogs& answerInput(const QString& text); // a typed text and OK
    ScriptedDialogs& cancelInput();
    ScriptedDialogs& answerFile(const QString& path, int filterIndex = -1); // -1 keeps the index given
    ScriptedDialogs& answerFolder(const QString& path);
    ScriptedDialogs& answerPrint(bool accepted);

    const QList<Shown>& shown() const { return shown_; }
    // The texts of every message box shown, in order.
    QStringList messages() const;
    bool allAnswered() const { return queue_.empty(); }

    dialogs::Answer message(const dialogs::Message& m) override;
    std::optional<QString> input(const dialogs::Input& in) override;
    dialogs::FileResult file(const dialogs::FileRequest& req) override;
    QString folder(const dialogs::FolderRequest& req) override;
    bool print(QPrinter& printer, QWidget* owner) override;

private:
    struct Queued {
        Kind kind;
        std::variant<dialogs::Answer, std::optional<QString>, std::pair<QString, int>, bool> value;
    };
    std::unique_ptr<Queued> take(Kind kind, const QString& what);

    std::deque<Queued> queue_;
    QList<Shown> shown_;
    dialogs::Service* previous_;
};

} // namespace tarnell::test
