#pragma once

#include "platform/report/report.h"

#include <QHash>

#include <functional>

namespace tarnell::db {
class Statement;
}

namespace tarnell::report {

// Turns a stored value (as text; Null is the empty text) into the printed one.
using Converter = std::function<QString(const QString& stored)>;

// Every row the statement gives, with the statement's column names. A column
// named in converters (without regard to case) is printed through its
// converter, the others as they are stored. Failures of the statement are
// thrown (tarnell::Error).
Table readTable(db::Statement& statement, const QHash<QString, Converter>& converters = {});

} // namespace tarnell::report
