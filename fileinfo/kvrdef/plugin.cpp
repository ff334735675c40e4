// The library's entry: the component factory the registry finds by the
// identifier in kvrdef.json.

#include "fileinfo/kvrdef/kvrdef.h"
#include "platform/components/component.h"

#include <QObject>

namespace KVRDEF {

class Factory final : public QObject, public tarnell::components::ComponentFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TARNELL_COMPONENT_IID FILE "kvrdef.json")
    Q_INTERFACES(tarnell::components::ComponentFactory)

public:
    QObject* create(const QString& identifier) override
    {
        if (identifier.compare(QLatin1String("KVRDEF.FileINFO"), Qt::CaseInsensitive) == 0)
            return new FileINFO;
        return nullptr;
    }
};

} // namespace KVRDEF

#include "plugin.moc"
