#pragma once

#include "platform/report/report.h"

#include <QIcon>
#include <QString>

class QAction;
class QPrintPreviewDialog;
class QWidget;

namespace tarnell::report {

struct PreviewOptions {
    QString caption;
    QIcon icon;
    QWidget* parent = nullptr;
};

// Shows the report in a modal print preview (pages, zoom, page setup) and
// returns when the user closes it. Printing from it asks through the dialogs
// service. A page range that starts after the last page is told, and paper
// narrower than the report asks whether to print anyway; the preview then stays
// without printing. The pages are painted with the preview disabled (no second
// job can start, nor can it be closed, while the window stays alive), and the
// preview closes. A job that fails is told in the standard error box, leaves a
// file printed to as it was and sends nothing to a printer (see PrintOutput),
// and the preview stays.
void ShowPreview(const Report& report, const PreviewOptions& options);

// The preview's print command, for tests that act on a shown preview.
QAction* printAction(QPrintPreviewDialog& preview);

} // namespace tarnell::report
