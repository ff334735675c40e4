#pragma once

#include <QLoggingCategory>
#include <QStringList>

// What the program found at start (its folders, its plug-ins, its help pages),
// for checking an installation: off unless asked for with
// QT_LOGGING_RULES="tarnell.startup.info=true"; written to the standard error.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

// The program's entry: one copy per user, the update address, the main window.
namespace StartUp {

// The desktop's name for the program: its desktop entry, icon and metadata.
inline constexpr char kDesktopId[] = "org.tarnell.Tarnell";

// Runs the program with its arguments (the first is the program itself);
// returns the exit code.
int Main(const QStringList& arguments);

} // namespace StartUp
