#include "platform/report/preview.h"

#include "platform/core/error.h"
#include "platform/dialogs/dialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>

namespace tarnell::report {

namespace {

// Holds the preview open while a job runs: the window manager's close is
// refused, and a second Print does nothing.
class JobGuard : public QObject {
public:
    bool printing = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (printing && event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

void printFromPreview(const Report& report, QPrinter& printer, QPrintPreviewDialog& preview, JobGuard& guard)
{
    if (guard.printing)
        return;
    guard.printing = true;
    struct Done {
        JobGuard& g;
        ~Done() { g.printing = false; }
    } done{guard};

    if (!dialogs::service().print(printer, &preview))
        return;
    preview.setEnabled(false);
    try {
        print(
            report, printer, [](int, int) { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); },
            chosenPages(printer));
    } catch (const Error& e) {
        // Nothing half-printed is left behind in a file.
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
        preview.setEnabled(true);
        dialogs::errorBox(e.boxText(), {}, &preview);
        return;
    }
    preview.setEnabled(true);
    preview.accept();
}

} // namespace

QAction* printAction(QPrintPreviewDialog& preview)
{
    const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* a : preview.findChildren<QAction*>()) {
        if (a->text() == print)
            return a;
    }
    return nullptr;
}

void ShowPreview(const Report& report, const PreviewOptions& options)
{
    QPrinter printer(QPrinter::HighResolution);
    applyMargins(printer, report.layout());
    QPrintPreviewDialog preview(&printer, options.parent);
    preview.setWindowTitle(options.caption);
    preview.setWindowIcon(options.icon);
    QSize size(1000, 760);
    if (const QScreen* screen = options.parent ? options.parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    preview.resize(size);

    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&report](QPrinter* p) {
        try {
            print(report, *p);
        } catch (const Error&) {
            // The preview shows what could be drawn; printing reports its own failure.
        }
    });
    JobGuard guard;
    preview.installEventFilter(&guard);
    if (QAction* a = printAction(preview)) {
        QObject::disconnect(a, nullptr, &preview, nullptr);
        QObject::connect(a, &QAction::triggered, &preview,
                         [&] { printFromPreview(report, printer, preview, guard); });
    }
    preview.exec();
}

} // namespace tarnell::report
