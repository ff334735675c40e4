#pragma once

#include <QStringList>

// The program's entry: one copy per user, the update address, the main window.
namespace StartUp {

// The default address of the update description.
QString defaultUpdateAddress();

// Runs the program with its arguments (the first is the program itself);
// returns the exit code.
int Main(const QStringList& arguments);

} // namespace StartUp
