#pragma once

// The contract between the program and a component library: a Qt plug-in whose
// root object is a ComponentFactory, declared with
//
//   Q_PLUGIN_METADATA(IID TARNELL_COMPONENT_IID FILE "name.json")
//   Q_INTERFACES(tarnell::components::ComponentFactory)
//
// where name.json lists the programmatic identifiers the library serves:
//   { "identifiers": [ "Maker.Class" ] }
//
// The registry reads that list without loading the library. Every object it
// creates is a new QObject whose members the caller reaches by name
// (latebinding.h): Q_PROPERTY for properties without arguments, Q_INVOKABLE
// for methods and for properties that take arguments. Plug-ins built apart
// from the program include this file as <TarnellPlugin/component.h>; the
// members a description or report plug-in declares are in docs/plugins.md.

#include <QObject>
#include <QString>

namespace tarnell::components {

class ComponentFactory {
public:
    virtual ~ComponentFactory() = default;
    // A new object for an identifier the library lists (matched without regard
    // to case), owned by the caller; nullptr for any other identifier.
    virtual QObject* create(const QString& identifier) = 0;
};

} // namespace tarnell::components

#define TARNELL_COMPONENT_IID "org.tarnell.Component/1"
Q_DECLARE_INTERFACE(tarnell::components::ComponentFactory, TARNELL_COMPONENT_IID)
