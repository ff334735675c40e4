/*
 * Answers the program's dialogs from a queue filled by the test, without showing anything. The
 * answer functions append a kind and a value; each dialog call records what it was asked, then
 * lets take() remove the front entry if its kind fits. The value's type depends on the kind, so
 * the function that queues a kind and the one that reads it must agree on the type. Both a dialog
 * without a fitting answer and an answer left over at the end are reported as test failures.
 */
#include "tests/support/scripteddialogs.h"

#include <gtest/gtest.h>

namespace tarnell::test {

namespace {

// The innermost living instance, null when there is none; it lets instances nest.
dialogs::Service* current = nullptr;

const char* kindName(ScriptedDialogs::Kind k)
{
    switch (k) {
    case ScriptedDialogs::Kind::Message: return "message box";
    case ScriptedDialogs::Kind::Input: return "input box";
    case ScriptedDialogs::Kind::File: return "file dialog";
    case ScriptedDialogs::Kind::Folder: return "folder picker";
    case ScriptedDialogs::Kind::Print: return "print dialog";
    }
    return "dialog";
}

// Fills what all kinds share; the other fields keep their defaults unless the caller sets them.
ScriptedDialogs::Shown record(ScriptedDialogs::Kind kind, const QString& text, const QString& title)
{
    ScriptedDialogs::Shown s;
    s.kind = kind;
    s.text = text;
    s.title = title;
    return s;
}

} // namespace

// The earlier instance is saved before `current` changes. Nested instances must end in reverse
// order, or one already gone would be installed again.
ScriptedDialogs::ScriptedDialogs() : previous_(current)
{
    current = this;
    dialogs::install(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    for (const Queued& q : queue_)
        ADD_FAILURE() << "an answer for a " << kindName(q.kind) << " was never used";
    current = previous_;
    dialogs::install(previous_);
}

ScriptedDialogs& ScriptedDialogs::answer(dialogs::Answer a)
{
    queue_.push_back({Kind::Message, a});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answerInput(const QString& text)
{
    queue_.push_back({Kind::Input, std::optional<QString>(text)});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::cancelInput()
{
    // An empty optional means cancelled, which differs from answerInput("") where OK was pressed
    // on an empty text.
    queue_.push_back({Kind::Input, std::optional<QString>()});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answerFile(const QString& path, int filterIndex)
{
    queue_.push_back({Kind::File, std::make_pair(path, filterIndex)});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answerFolder(const QString& path)
{
    // Shares the pair type of the file answers; the 0 is never read.
    queue_.push_back({Kind::Folder, std::make_pair(path, 0)});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answerPrint(bool accepted)
{
    queue_.push_back({Kind::Print, accepted});
    return *this;
}

QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const Shown& s : shown_) {
        if (s.kind == Kind::Message)
            out << s.text;
    }
    return out;
}

std::optional<ScriptedDialogs::Queued> ScriptedDialogs::take(Kind kind, const QString& what)
{
    // Order counts across kinds: with an input answer queued before a message answer, a message
    // box fails even though its answer is waiting. The queue is left as it was, so the input box
    // can still get its answer. The failure does not stop the test, so callers return a cancelling
    // value.
    if (queue_.empty() || queue_.front().kind != kind) {
        ADD_FAILURE() << "unexpected " << kindName(kind) << ": " << what.toStdString()
                      << (queue_.empty() ? " (no answer queued)"
                                         : (std::string(" (next queued answer is for a ")
                                            + kindName(queue_.front().kind) + ")"));
        return std::nullopt;
    }
    Queued q = queue_.front();
    queue_.pop_front();
    return q;
}

dialogs::Answer ScriptedDialogs::message(const dialogs::Message& m)
{
    Shown s = record(Kind::Message, m.text, m.title);
    s.icon = m.icon;
    s.buttons = m.buttons;
    // Recorded before the answer is sought, so an unexpected box is in the list too.
    shown_ << s;
    const auto q = take(Kind::Message, m.text);
    return q ? std::get<dialogs::Answer>(q->value) : dialogs::Answer::Cancel;
}

std::optional<QString> ScriptedDialogs::input(const dialogs::Input& in)
{
    Shown s = record(Kind::Input, in.prompt, in.title);
    s.masked = in.masked;
    s.maskChar = in.maskChar;
    s.defaultText = in.defaultText;
    shown_ << s;
    const auto q = take(Kind::Input, in.prompt);
    return q ? std::get<std::optional<QString>>(q->value) : std::nullopt;
}

dialogs::FileResult ScriptedDialogs::file(const dialogs::FileRequest& req)
{
    // The record's text is the filter, while a failure names the dialog by its title.
    Shown s = record(Kind::File, req.filter, req.title);
    s.file = req;
    s.defaultText = req.defaultName;
    shown_ << s;
    dialogs::FileResult r;
    // The requested index stands unless the answer has one of 0 or more: with 2 requested, -1
    // leaves 2 and 1 gives 1. Without an answer the path stays empty.
    r.filterIndex = req.filterIndex;
    if (const auto q = take(Kind::File, req.title)) {
        const auto& [path, index] = std::get<std::pair<QString, int>>(q->value);
        r.path = path;
        if (index >= 0)
            r.filterIndex = index;
    }
    return r;
}

QString ScriptedDialogs::folder(const dialogs::FolderRequest& req)
{
    shown_ << record(Kind::Folder, req.title, req.title);
    const auto q = take(Kind::Folder, req.title);
    // An empty path stands for a cancelled picker.
    return q ? std::get<std::pair<QString, int>>(q->value).first : QString();
}

bool ScriptedDialogs::print(QPrinter&, QWidget*)
{
    shown_ << record(Kind::Print, QString(), QString());
    const auto q = take(Kind::Print, QStringLiteral("print"));
    return q ? std::get<bool>(q->value) : false;
}

} // namespace tarnell::test
