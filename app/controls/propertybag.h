#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

namespace tarnell::controls {

// The stored property set of a control: values by property name, names matched
// without regard to case. A value equal to its default is not written, and a
// missing one reads as its default.
class PropertyBag {
public:
    QVariant read(const QString& name, const QVariant& defaultValue) const;
    void write(const QString& name, const QVariant& value, const QVariant& defaultValue);
    bool contains(const QString& name) const { return values_.contains(name.toLower()); }
    qsizetype size() const { return values_.size(); }

private:
    QMap<QString, QVariant> values_;
};

} // namespace tarnell::controls
