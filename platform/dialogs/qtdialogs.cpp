#include "platform/dialogs/qtdialogs.h"

#include "platform/dialogs/filefilter.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProxyStyle>

#include <memory>

namespace tarnell::dialogs {

namespace {

struct ButtonSpec {
    QMessageBox::StandardButton button;
    Answer answer;
};

QList<ButtonSpec> buttonsOf(Buttons b)
{
    switch (b) {
    case Buttons::OK: return {{QMessageBox::Ok, Answer::OK}};
    case Buttons::OKCancel: return {{QMessageBox::Ok, Answer::OK}, {QMessageBox::Cancel, Answer::Cancel}};
    case Buttons::AbortRetryIgnore:
        return {{QMessageBox::Abort, Answer::Abort}, {QMessageBox::Retry, Answer::Retry},
                {QMessageBox::Ignore, Answer::Ignore}};
    case Buttons::YesNoCancel:
        return {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No},
                {QMessageBox::Cancel, Answer::Cancel}};
    case Buttons::YesNo: return {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}};
    case Buttons::RetryCancel:
        return {{QMessageBox::Retry, Answer::Retry}, {QMessageBox::Cancel, Answer::Cancel}};
    }
    return {{QMessageBox::Ok, Answer::OK}};
}

QMessageBox::Icon iconOf(Icon i)
{
    switch (i) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// Shows the password field's typed characters as the chosen mask character.
class MaskStyle : public QProxyStyle {
public:
    explicit MaskStyle(QChar mask) : mask_(mask) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return mask_.unicode();
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }

private:
    QChar mask_;
};

} // namespace

Answer QtDialogs::message(const Message& m)
{
    QMessageBox box(iconOf(m.icon), m.title, m.text, QMessageBox::NoButton, m.owner);
    box.setTextFormat(Qt::PlainText);
    const QList<ButtonSpec> specs = buttonsOf(m.buttons);
    for (const ButtonSpec& s : specs)
        box.addButton(s.button);
    const int def = (m.defaultButton >= 0 && m.defaultButton < specs.size()) ? m.defaultButton : 0;
    box.setDefaultButton(specs[def].button);
    // Esc answers Cancel where there is one, else the only button, else nothing.
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const ButtonSpec& s : specs) {
        if (box.button(s.button) == clicked)
            return s.answer;
    }
    return closedAnswer(m.buttons);
}

std::optional<QString> QtDialogs::input(const Input& in)
{
    QInputDialog dlg(in.owner);
    dlg.setWindowTitle(in.title);
    dlg.setLabelText(in.prompt);
    // The prompt may carry names from a catalogue or a medium: shown as typed,
    // never as markup (the dialog's only label is the prompt).
    if (auto* label = dlg.findChild<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    dlg.setTextValue(in.defaultText);
    std::unique_ptr<MaskStyle> style;
    if (in.masked) {
        dlg.setTextEchoMode(QLineEdit::Password);
        if (auto* edit = dlg.findChild<QLineEdit*>()) {
            style = std::make_unique<MaskStyle>(in.maskChar);
            edit->setStyle(style.get());
        }
    }
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.textValue();
}

FileResult QtDialogs::file(const FileRequest& req)
{
    QFileDialog dlg(req.owner, req.title, req.initialDir);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setOption(QFileDialog::HideNameFilterDetails);
    dlg.setAcceptMode(req.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(req.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!(req.flags & 2))
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = toQtNameFilters(req.filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        const int index = (req.filterIndex >= 1 && req.filterIndex <= filters.size()) ? req.filterIndex : 1;
        dlg.selectNameFilter(filters[index - 1]);
    }
    if (!req.defaultName.isEmpty())
        dlg.selectFile(req.defaultName);

    FileResult result;
    const bool accepted = dlg.exec() == QDialog::Accepted;
    // With the details hidden the dialog names the chosen filter by its description.
    const QString selected = dlg.selectedNameFilter();
    qsizetype chosen = filters.indexOf(selected);
    if (chosen < 0) {
        const QStringList descriptions = filterDescriptions(req.filter);
        for (qsizetype i = 0; i < descriptions.size() && chosen < 0; ++i) {
            if (descriptions[i].trimmed() == selected)
                chosen = i;
        }
    }
    result.filterIndex = chosen >= 0 ? int(chosen) + 1 : req.filterIndex;
    if (accepted && !dlg.selectedFiles().isEmpty())
        result.path = dlg.selectedFiles().constFirst();
    return result;
}

QString QtDialogs::folder(const FolderRequest& req)
{
    return QFileDialog::getExistingDirectory(req.owner, req.title, req.initialDir,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

bool QtDialogs::print(QPrinter& printer, QWidget* owner)
{
    QPrintDialog dlg(&printer, owner);
    return dlg.exec() == QDialog::Accepted;
}

} // namespace tarnell::dialogs
