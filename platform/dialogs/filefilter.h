#pragma once

#include <QString>
#include <QStringList>

namespace tarnell::dialogs {

// Turns a file-dialog filter of the form "description|pattern|description|pattern"
// (patterns joined by ';') into Qt name filters "description (patterns)".
// Patterns match without regard to case, as they always have for these
// filters ("*.kvr" also finds "CAT.KVR"), and "*.*" means every file.
QStringList toQtNameFilters(const QString& filter);

// The description of each filter pair, in order: what the dialog shows.
QStringList filterDescriptions(const QString& filter);

// A pattern rewritten to match without regard to case: "*.kvr" -> "*.[kK][vV][rR]".
QString caseInsensitivePattern(const QString& pattern);

} // namespace tarnell::dialogs
