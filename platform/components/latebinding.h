#pragma once

// Members of a created component called by name at run time, with QVariant as
// the value that crosses the boundary.
//
// call(object, "Name", {args}) runs, with names matched without regard to case:
// - an invokable method (Q_INVOKABLE, slot) of that name taking as many
//   arguments as given; each argument is converted to the parameter's type;
// - with no arguments, a property (Q_PROPERTY) of that name is read when there
//   is no such method.
// The result is the method's return value or the property's value, an invalid
// QVariant for a method without one.
//
// Failures throw tarnell::Error: 438 when the object has no member of that
// name, 450 when no member of that name takes that many arguments, 13 when an
// argument cannot be converted. A failure inside the member reaches the caller
// as the tarnell::Error it threw; any other exception becomes error 440.
//
// A parameter declared as a non-const reference (bool& Cancel) is passed by
// reference: callByRef gives the value the member left in it back in the
// caller's list; call drops it.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace tarnell::components {

QVariant call(QObject& object, const QString& member, const QVariantList& arguments = {});
QVariant callByRef(QObject& object, const QString& member, QVariantList& arguments);

} // namespace tarnell::components
