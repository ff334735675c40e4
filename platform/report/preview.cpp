/*
 * Shows a report in Qt's print preview, with the dialog's own print command replaced by a job run
 * here. The preview and the job share one QPrinter, so paper and orientation set in the preview
 * carry over to printing. A job asks for printer settings, checks the page range and then the
 * width, and prints with the preview disabled. A guard object marks the job as running from before
 * the first question until the job function returns.
 */
#include "platform/report/preview.h"

#include "platform/core/error.h"
#include "platform/dialogs/dialogs.h"
#include "platform/report/printoutput.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLocale>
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
        // Ignoring the event tells Qt that the close is refused; returning true keeps it from
        // reaching the dialog.
        if (printing && event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

QString pagesText(int pages)
{
    return pages == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(pages);
}

QString nothingInRange(PageRange range, int pages)
{
    return QStringLiteral("There is nothing to print: the report has %1, and the pages chosen begin at page %2.")
        .arg(pagesText(pages))
        .arg(range.first);
}

// A width in twips in the units of the user's locale.
QString widthText(double twips)
{
    // For example, 7200 twips are 5 inches, shown as 12.7 cm or 5.00 in with the locale's decimal
    // sign.
    const QLocale locale;
    if (locale.measurementSystem() == QLocale::MetricSystem)
        return locale.toString(twips / kTwipsPerInch * 2.54, 'f', 1) + QStringLiteral(" cm");
    return locale.toString(twips / kTwipsPerInch, 'f', 2) + QStringLiteral(" in");
}

// Asks before a report is printed on paper too narrow for it; true to print anyway.
bool printNarrower(const Report& report, const QPrinter& printer, QWidget& owner)
{
    dialogs::Message m;
    m.text = QStringLiteral("The report is %1 wide, but the paper chosen leaves room for only %2: the columns on the "
                            "right would not be printed. Choose a wider paper or landscape to print them.\n\n"
                            "Print anyway?")
                 .arg(widthText(report.layout().width), widthText(printableWidth(printer)));
    m.icon = dialogs::Icon::Exclamation;
    m.buttons = dialogs::Buttons::YesNo;
    m.defaultButton = 1;
    m.title = dialogs::defaultTitle();
    m.owner = &owner;
    return dialogs::service().message(m) == dialogs::Answer::Yes;
}

void printFromPreview(const Report& report, QPrinter& printer, QPrintPreviewDialog& preview, JobGuard& guard)
{
    if (guard.printing)
        return;
    guard.printing = true;
    // Clears the flag on each return below and on an exception, so that the preview can be closed
    // again.
    struct Done {
        JobGuard& g;
        ~Done() { g.printing = false; }
    } done{guard};

    if (!dialogs::service().print(printer, &preview))
        return;
    const PageRange range = chosenPages(printer);
    // Counted after the dialog, because the paper chosen there decides how many pages the report
    // has.
    const int pages = report.pageCount(printableHeight(printer));
    // Choosing pages from 5 on in a report of 3 pages ends here, before any output is opened.
    if (pagesWithin(range, pages).first > pages) {
        dialogs::msgBox(nothingInRange(range, pages), dialogs::Icon::Exclamation, dialogs::Buttons::OK, {}, &preview);
        return;
    }
    if (printableWidth(printer) < report.layout().width && !printNarrower(report, printer, preview))
        return;
    preview.setEnabled(false);
    try {
        // Nothing half-printed is left behind in a file or sent to the printer.
        PrintOutput output(printer);
        // Handling events between steps keeps the windows painted during a long job. User input
        // stays queued, but a close from the window manager can still arrive, which is why the
        // guard is needed.
        print(
            report, output.device(),
            [](int, int) { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }, range);
        // Reached when print() did not throw. On an Error, `output` is destroyed uncompleted
        // before the handler shows its box.
        output.complete();
    } catch (const Error& e) {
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
    // Looks the label up in Qt's own translation context, so the match also holds when Qt's
    // dialogs are translated.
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
    // Capped at nine tenths of the free screen area: 1024 x 768 available gives 922 x 691. Without
    // a screen the size stays as it is.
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
    // Declared after the preview and so destroyed before it; Qt drops an event filter when the
    // filter object goes.
    JobGuard guard;
    preview.installEventFilter(&guard);
    if (QAction* a = printAction(preview)) {
        // Cuts the dialog's own handler first; otherwise one click would start Qt's printing as
        // well as this job.
        QObject::disconnect(a, nullptr, &preview, nullptr);
        QObject::connect(a, &QAction::triggered, &preview,
                         [&] { printFromPreview(report, printer, preview, guard); });
    }
    // Blocks until the preview closes, which keeps the locals captured by reference above alive
    // while the handlers can run.
    preview.exec();
}

} // namespace tarnell::report
