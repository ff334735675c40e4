// The library's entry: the component factory the registry finds by the
// identifier in lexipick.json.

#include "fileinfo/lexipick/lexipick.h"
#include "platform/components/component.h"

#include <QObject>

namespace Lexipick {

class Factory final : public QObject, public tarnell::components::ComponentFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TARNELL_COMPONENT_IID FILE "lexipick.json")
    Q_INTERFACES(tarnell::components::ComponentFactory)

public:
    QObject* create(const QString& identifier) override
    {
        if (identifier.compare(QLatin1String("Lexipick.FileINFO"), Qt::CaseInsensitive) == 0)
            return new FileINFO;
        return nullptr;
    }
};

} // namespace Lexipick

#include "plugin.moc"
