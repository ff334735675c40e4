#include "platform/dialogs/dialogs.h"

#include "platform/core/programend.h"
#include "platform/dialogs/qtdialogs.h"

#include <QCoreApplication>
#include <QtDebug>

namespace tarnell::dialogs {

namespace {

Service* installed = nullptr;

struct ArmedMask {
    QString caption;
    QChar maskChar;
};
std::optional<ArmedMask> armed;

// Once the program is asked to end nobody answers: every box is closed at once,
// as its close box closes it; what it would have said goes to the log.
class EndingDialogs : public Service {
public:
    Answer message(const Message& m) override
    {
        qWarning().noquote() << "The program ends; not shown:" << m.text;
        return closedAnswer(m.buttons);
    }
    std::optional<QString> input(const Input&) override { return std::nullopt; }
    FileResult file(const FileRequest& req) override { return {QString(), req.filterIndex}; }
    QString folder(const FolderRequest&) override { return {}; }
    bool print(QPrinter&, QWidget*) override { return false; }
};

} // namespace

Service& service()
{
    if (programend::requested()) {
        static EndingDialogs ending;
        return ending;
    }
    if (installed)
        return *installed;
    static QtDialogs qt;
    return qt;
}

Answer closedAnswer(Buttons buttons) { return buttons == Buttons::OK ? Answer::OK : Answer::Cancel; }

void install(Service* s) { installed = s; }

QString defaultTitle() { return QCoreApplication::applicationName(); }

Answer msgBox(const QString& text, Icon icon, Buttons buttons, const QString& title, QWidget* owner)
{
    Message m;
    m.text = text;
    m.title = title.isEmpty() ? defaultTitle() : title;
    m.icon = icon;
    m.buttons = buttons;
    m.owner = owner;
    return service().message(m);
}

void armMask(const QString& caption, QChar maskChar)
{
    armed = ArmedMask{caption, maskChar};
}

QString inputBox(const QString& prompt, const QString& title, const QString& defaultText, QWidget* owner)
{
    Input in;
    in.prompt = prompt;
    in.title = title.isEmpty() ? defaultTitle() : title;
    in.defaultText = defaultText;
    in.owner = owner;
    if (armed) {
        in.masked = armed->caption.compare(in.title, Qt::CaseInsensitive) == 0;
        in.maskChar = armed->maskChar;
        armed.reset();
    }
    return service().input(in).value_or(QString());
}

void errorBox(const QString& text, const QString& title, QWidget* owner)
{
    msgBox(text, Icon::Critical, Buttons::OK, title, owner);
}

} // namespace tarnell::dialogs
