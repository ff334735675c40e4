// A component library for the registry's tests: two identifiers, properties,
// methods with arguments and a member that fails.

#include "platform/components/component.h"
#include "platform/core/error.h"

#include <QObject>
#include <QVariant>

#include <stdexcept>

// Both identifiers the factory makes are served by this one class; only the kind text given at
// construction tells the objects apart.
class Counter final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint16 Count READ Count CONSTANT)
    Q_PROPERTY(QString Kind READ Kind CONSTANT)

public:
    explicit Counter(QString kind) : kind_(std::move(kind)) {}
    qint16 Count() const { return 4; }
    QString Kind() const { return kind_; }

    // The 16-bit count makes the caller's conversion matter: "ab" with the text "3" gives
    // "ababab", while 70000 does not fit and must fail before this body runs.
    Q_INVOKABLE QString Echo(const QString& text, qint16 times) const { return text.repeated(times); }
    Q_INVOKABLE double Half(double value) const { return value / 2; }
    Q_INVOKABLE QVariant Identity(const QVariant& value) const { return value; }
    Q_INVOKABLE void Nothing() {}
    Q_INVOKABLE QString Label(qint32 index) const
    {
        // Index -1 throws the program's own error type, so number 9 and its text must reach the
        // caller unchanged; 2 gives "Label 2".
        if (index < 0)
            throw tarnell::Error(9, QStringLiteral("Index not found!"));
        return QStringLiteral("Label %1").arg(index);
    }
    // Not a tarnell::Error, so it carries no number of its own and the caller has to see 440.
    Q_INVOKABLE void Broken() { throw std::runtime_error("out of order"); }

private:
    QString kind_;
};

class TestFactory final : public QObject, public tarnell::components::ComponentFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TARNELL_COMPONENT_IID FILE "testcomponent.json")
    Q_INTERFACES(tarnell::components::ComponentFactory)

public:
    // The new object has no parent, so whoever receives the pointer must delete it.
    QObject* create(const QString& identifier) override
    {
        if (identifier.compare(QLatin1String("Tarnell.Counter"), Qt::CaseInsensitive) == 0)
            return new Counter(QStringLiteral("counter"));
        if (identifier.compare(QLatin1String("Tarnell.Other"), Qt::CaseInsensitive) == 0)
            return new Counter(QStringLiteral("other"));
        return nullptr;   // "Tarnell.Listed" is listed but never made
    }
};

#include "testcomponent.moc"
