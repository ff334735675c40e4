#include "platform/dialogs/dialogs.h"

#include "platform/dialogs/qtdialogs.h"

#include <QCoreApplication>

namespace tarnell::dialogs {

namespace {

Service* installed = nullptr;

struct ArmedMask {
    QString caption;
    QChar maskChar;
};
std::optional<ArmedMask> armed;

} // namespace

Service& service()
{
    if (installed)
        return *installed;
    static QtDialogs qt;
    return qt;
}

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
