#pragma once

#include <QString>

#include <optional>

class QPrinter;
class QWidget;

// Every message box, input box, file and folder dialog and print dialog of the
// program goes through the installed Service: the Qt one in the program, a
// scripted one in tests (queued answers, every text recorded).
namespace tarnell::dialogs {

enum class Icon { None, Critical, Question, Exclamation, Information };
enum class Buttons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
// The answers carry the numbers message boxes have always returned (vbOK = 1 ...).
enum class Answer { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct Message {
    QString text;
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::OK;
    int defaultButton = 0; // 0-based index of the button that has the focus
    QWidget* owner = nullptr;
};

struct Input {
    QString prompt;
    QString title;
    QString defaultText;
    bool masked = false; // a password box: typed characters show as maskChar
    QChar maskChar = QLatin1Char('*');
    QWidget* owner = nullptr;
};

struct FileRequest {
    QString filter; // "description|pattern|description|pattern..."; patterns joined by ';'
    QString initialDir;
    QString title;
    int flags = 0; // 2: ask before overwriting an existing file
    bool save = false;
    int filterIndex = 1; // 1-based
    QString defaultName;
    QWidget* owner = nullptr;
};

struct FileResult {
    QString path; // empty when cancelled
    int filterIndex = 1; // the filter chosen, also after a cancel
};

struct FolderRequest {
    QString title;
    QString initialDir;
    QWidget* owner = nullptr;
};

class Service {
public:
    virtual ~Service() = default;
    virtual Answer message(const Message& m) = 0;
    // std::nullopt when the user cancels.
    virtual std::optional<QString> input(const Input& in) = 0;
    virtual FileResult file(const FileRequest& req) = 0;
    // The chosen folder, empty when cancelled.
    virtual QString folder(const FolderRequest& req) = 0;
    // True when the user accepted the print dialog (the printer is then set up).
    virtual bool print(QPrinter& printer, QWidget* owner) = 0;
};

// The installed service; the Qt one unless another was installed. Once the
// program is asked to end, one that closes every box at once.
Service& service();
// Installs a service (not owned); nullptr puts the Qt one back.
void install(Service* s);

// What a message box closed without a choice answers: OK when that is its only
// button, else Cancel.
Answer closedAnswer(Buttons buttons);

// The title a box shows when its caller gives none: the application's title.
QString defaultTitle();

// Convenience forms. An empty title becomes defaultTitle().
Answer msgBox(const QString& text, Icon icon = Icon::None, Buttons buttons = Buttons::OK,
              const QString& title = {}, QWidget* owner = nullptr);
// An input box; cancel gives an empty text. A box whose title equals the caption
// armed by armMask() (without regard to case) is masked; the arming is used up
// by the next input box either way.
QString inputBox(const QString& prompt, const QString& title = {}, const QString& defaultText = {},
                 QWidget* owner = nullptr);
void armMask(const QString& caption, QChar maskChar);

// The standard error box: the error text and the critical icon.
void errorBox(const QString& text, const QString& title = {}, QWidget* owner = nullptr);

} // namespace tarnell::dialogs
