/*
 * Keeps non-default values under lower-cased names.
 */
#include "app/controls/propertybag.h"

namespace tarnell::controls {

QVariant PropertyBag::read(const QString& name, const QVariant& defaultValue) const
{
    return values_.value(name.toLower(), defaultValue);
}

void PropertyBag::write(const QString& name, const QVariant& value, const QVariant& defaultValue)
{
    // Removing also clears an older stored value. Readers must pass the same default, or the value
    // changes.
    if (value == defaultValue)
        values_.remove(name.toLower());
    else
        values_.insert(name.toLower(), value);
}

} // namespace tarnell::controls
