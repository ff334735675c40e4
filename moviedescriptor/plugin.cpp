// The library's entry: it makes QLXMovieDescriptor.Descriptor.

#include "moviedescriptor/descriptor.h"
#include "platform/components/component.h"

namespace {

// Turns a class name into a new object for whoever loads this Qt plugin; one name is known here,
// matched without regard to case.
class MovieDescriptorFactory final : public QObject, public tarnell::components::ComponentFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TARNELL_COMPONENT_IID FILE "QLXMovieDescriptor.json")
    Q_INTERFACES(tarnell::components::ComponentFactory)

public:
    QObject* create(const QString& identifier) override
    {
        if (identifier.compare(QLatin1String(QLXMovieDescriptor::kClassName), Qt::CaseInsensitive) == 0)
            return new QLXMovieDescriptor::Descriptor;
        // Null tells the caller that the name is unknown, so the result needs a check.
        return nullptr;
    }
};

} // namespace

#include "plugin.moc"
