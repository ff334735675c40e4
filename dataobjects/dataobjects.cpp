/*
 * Holds disk records and an ordered list of them, and makes either by name. Constructing a record
 * or a list registers the metatype conversions that let shared references pass through by-name
 * calls as plain QObject pointers. Those conversions rely on records being owned by a shared_ptr,
 * which is how CreateObject makes them. The list tracks its last used index apart from its array,
 * and the two differ after a Clear.
 */
#include "dataobjects/dataobjects.h"

#include "platform/core/error.h"


namespace TarnellDataObjects {

namespace {

using ObjectRef = std::shared_ptr<_kvrDataObject>;

// Elements cross by-name calls as QObject*. The conversions are registered by
// the first object made and withdrawn when the library goes.
bool toObject(const void* from, void* to)
{
    *static_cast<QObject**>(to) = dynamic_cast<QObject*>(static_cast<const ObjectRef*>(from)->get());
    // Also true for a null reference, which becomes a null object.
    return true;
}

bool toReference(const void* from, void* to)
{
    QObject* object = *static_cast<QObject* const*>(from);
    auto& ref = *static_cast<ObjectRef*>(to);
    if (!object) {
        ref.reset();
        return true;
    }
    // Only an object some shared_ptr holds can be referenced by the list.
    auto* data = qobject_cast<kvrDataObject*>(object);
    // Locking the object's own weak reference joins the existing owners; a new shared_ptr from the
    // raw pointer would delete the object a second time. An object without such an owner yields
    // null, and the conversion fails.
    ref = data ? ObjectRef(data->weak_from_this().lock()) : ObjectRef();
    return ref != nullptr;
}

struct Conversions {
    Conversions()
    {
        QMetaType::registerConverterFunction(toObject, QMetaType::fromType<ObjectRef>(), QMetaType::fromType<QObject*>());
        QMetaType::registerConverterFunction(toReference, QMetaType::fromType<QObject*>(), QMetaType::fromType<ObjectRef>());
    }
    // The registry holds pointers to functions in this library, which would dangle once it is
    // unloaded.
    ~Conversions()
    {
        QMetaType::unregisterConverterFunction(QMetaType::fromType<ObjectRef>(), QMetaType::fromType<QObject*>());
        QMetaType::unregisterConverterFunction(QMetaType::fromType<QObject*>(), QMetaType::fromType<ObjectRef>());
    }
};

void registerConversions()
{
    static const Conversions conversions;
}

QString withoutBraces(const char* id)
{
    return QString::fromLatin1(id).mid(1, 36);
}

bool isIdentifier(const QString& given, const char* progId, const char* classId)
{
    QString id = given.trimmed();
    if (id.compare(QLatin1String(progId), Qt::CaseInsensitive) == 0)
        return true;
    // Braces are dropped only as a pair, so an identifier with just one of them does not match.
    if (id.startsWith(QLatin1Char('{')) && id.endsWith(QLatin1Char('}')))
        id = id.mid(1, id.size() - 2);
    return id.compare(withoutBraces(classId), Qt::CaseInsensitive) == 0;
}

} // namespace

kvrDataObject::kvrDataObject() { registerConversions(); }
kvrDataObject::~kvrDataObject() = default;

QVariant kvrDataObject::SetSFile(const QByteArray& ByteArray)
{
    // QByteArray copies on write: a later change on either side stays on that side.
    file_ = ByteArray;
    return {};
}

QByteArray kvrDataObject::GetSFile() const
{
    return file_;
}

kvrDataObjects::kvrDataObjects() { registerConversions(); }
kvrDataObjects::~kvrDataObjects() = default;

void kvrDataObjects::Add(const std::shared_ptr<_kvrDataObject>& kvrData)
{
    // The first Add moves last_ from -1 to 0 and sizes the array to 1. After Clear the array
    // already has that one null slot, so the next Add fills it rather than appending behind it.
    ++last_;
    items_.resize(std::size_t(last_) + 1);
    items_[std::size_t(last_)] = kvrData;
}

std::shared_ptr<_kvrDataObject> kvrDataObjects::GetKVRData(qint32 Index) const
{
    // The bound is the array, not Count. The sign is tested first because a negative index would
    // turn into a huge unsigned one.
    if (Index < 0 || std::size_t(Index) >= items_.size())
        throw tarnell::Error(9, QStringLiteral("Subscript out of range"), QStringLiteral("TarnellDataObjects"));
    return items_[std::size_t(Index)];
}

void kvrDataObjects::Clear()
{
    last_ = -1;
    items_.assign(1, nullptr);
}

std::shared_ptr<QObject> CreateObject(const QString& identifier)
{
    if (isIdentifier(identifier, kDataObjectProgId, kDataObjectClassId))
        return std::make_shared<kvrDataObject>();
    if (isIdentifier(identifier, kDataObjectsProgId, kDataObjectsClassId))
        return std::make_shared<kvrDataObjects>();
    throw tarnell::Error(429, QStringLiteral("Cannot create the component \"%1\": the data objects library does not provide it")
                                  .arg(identifier),
                         QStringLiteral("TarnellDataObjects"));
}

} // namespace TarnellDataObjects
