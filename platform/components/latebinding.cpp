/*
 * Runs a member of a QObject chosen by name at run time, through Qt's meta-object data. callByRef
 * looks for a method with the right number of parameters, then for a property; invokeMethod
 * converts the arguments, makes the call and hands changed reference arguments back. call does the
 * same on a copy of the list. Failures leave as Error, and the number tells an unknown member from
 * a wrong argument count or type.
 */
#include "platform/components/latebinding.h"

#include "platform/components/registry.h"
#include "platform/core/error.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <array>
#include <cmath>
#include <exception>

namespace tarnell::components {

namespace {

constexpr int kMaxArguments = 10;   // what QMetaMethod::invoke can pass

// Never returns, which lets callByRef end in a call to it without a return value.
[[noreturn]] void fail(qint32 number, const QString& text, const QString& member)
{
    throw Error(number, QStringLiteral("%1: %2").arg(text, member), QStringLiteral("Components"));
}

// Bool is left out on purpose of the overflow test in invokeMethod: 5 converted to true would
// differ by 4 and count as an overflow.
bool isNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool nameMatches(const QByteArray& name, const QString& member)
{
    return QString::fromLatin1(name).compare(member, Qt::CaseInsensitive) == 0;
}

// The type of a parameter; a non-const reference ("bool&") is its referred type.
QMetaType parameterType(const QMetaMethod& method, int i, bool& byReference)
{
    // The type is looked up by name without the "&", "bool&" as "bool". A name Qt does not know
    // gives an invalid type, which invokeMethod reports as a mismatch.
    const QByteArray name = method.parameterTypeName(i);
    byReference = name.endsWith('&') && !name.startsWith("const ");
    if (byReference)
        return QMetaType::fromName(name.chopped(1));
    return method.parameterMetaType(i);
}

// The caller has checked that the list is as long as the parameter list and no longer than
// kMaxArguments; the arrays are indexed without a further test.
QVariant invokeMethod(QObject& object, const QMetaMethod& method, const QString& member, QVariantList& arguments)
{
    // Each argument converted to its parameter's type, kept alive for the call.
    std::array<QVariant, kMaxArguments> values;
    // Slots that stay empty mark the end of the arguments for invoke, so all ten can be passed
    // whatever the count.
    std::array<QGenericArgument, kMaxArguments> generic {};
    std::array<bool, kMaxArguments> byReference {};
    std::array<QByteArray, kMaxArguments> names;
    for (int i = 0; i < arguments.size(); ++i) {
        const QMetaType type = parameterType(method, i, byReference[i]);
        if (!type.isValid())
            fail(kTypeMismatch, QStringLiteral("Type mismatch in argument %1 of").arg(i + 1), member);
        if (type.id() == QMetaType::QVariant) {
            values[i] = QVariant::fromValue(arguments[i]);
        } else {
            // convert works in place, so the original stays in arguments for the comparison below.
            // A difference under 1 is rounding and passes: 2.5 for an int parameter is off by 0.5.
            values[i] = arguments[i];
            if (!values[i].convert(type))
                fail(kTypeMismatch, QStringLiteral("Type mismatch in argument %1 of").arg(i + 1), member);
            // A number that the parameter cannot hold (70000 for a 16-bit index).
            if (isNumber(arguments[i]) && isNumber(values[i])
                && std::abs(values[i].toDouble() - arguments[i].toDouble()) >= 1)
                fail(6, QStringLiteral("Overflow in argument %1 of").arg(i + 1), member);
        }
        // The name the method was declared with, so a reference parameter binds to our copy.
        names[i] = method.parameterTypeName(i);
        // Holds only pointers to the name and the value, so both arrays must stay unchanged until
        // invoke has returned.
        generic[i] = QGenericArgument(names[i].constData(), values[i].constData());
    }

    QVariant result;
    QGenericReturnArgument returned;
    const QMetaType returnType = method.returnMetaType();
    if (returnType.id() != QMetaType::Void && returnType.isValid()) {
        // Creates a default value of the return type for invoke to write into. A void method
        // leaves returned empty and result invalid.
        result = QVariant(returnType);
        returned = QGenericReturnArgument(returnType.name(), result.data());
    }

    bool invoked = false;
    try {
        // A direct connection runs the member at once in the calling thread, which a return value
        // and reference arguments depend on.
        invoked = method.invoke(&object, Qt::DirectConnection, returned, generic[0], generic[1], generic[2],
                                generic[3], generic[4], generic[5], generic[6], generic[7], generic[8], generic[9]);
    } catch (const Error&) {
        // Caught first, so that an Error thrown by the member keeps its own number and text
        // instead of becoming 440.
        throw;
    } catch (const std::exception& e) {
        fail(440, QString::fromLocal8Bit(e.what()), member);
    }
    if (!invoked)
        fail(kWrongArguments, QStringLiteral("Wrong number of arguments or invalid property assignment"), member);
    // Reached only after a successful call; arguments passed by value are left as they were.
    for (int i = 0; i < arguments.size(); ++i) {
        if (byReference[i])
            arguments[i] = names[i] == "QVariant&" ? values[i].value<QVariant>() : values[i];
    }
    if (returnType.id() == QMetaType::QVariant)
        return result.value<QVariant>();
    return result;
}

} // namespace

// The copy takes up whatever the member leaves in its reference parameters, so the caller's list
// does not change.
QVariant call(QObject& object, const QString& member, const QVariantList& arguments)
{
    QVariantList copy = arguments;
    return callByRef(object, member, copy);
}

QVariant callByRef(QObject& object, const QString& member, QVariantList& arguments)
{
    const QMetaObject* meta = object.metaObject();
    // Remembers that the name exists, to choose at the end between a wrong argument count and an
    // unknown member.
    bool named = false;
    // Only the component's own members: QObject's (deleteLater, objectName ...) are not for callers.
    const int firstMethod = QObject::staticMetaObject.methodCount();
    const int firstProperty = QObject::staticMetaObject.propertyCount();
    // Indexes run from the base class to the derived one, so stopping at firstMethod leaves out
    // QObject's own methods.
    for (int i = meta->methodCount() - 1; i >= firstMethod; --i) {   // the most derived class first
        const QMetaMethod method = meta->method(i);
        if (method.access() != QMetaMethod::Public || method.methodType() == QMetaMethod::Signal
            || method.methodType() == QMetaMethod::Constructor || !nameMatches(method.name(), member))
            continue;
        named = true;
        // Only the count decides between overloads: Item(int) and Item(int, int) are told apart,
        // but after a failed conversion no other overload is tried. Default arguments work because
        // moc lists a shorter form of the method for each.
        if (method.parameterCount() == arguments.size() && arguments.size() <= kMaxArguments)
            return invokeMethod(object, method, member, arguments);
    }
    // Reached when no method fits, so a property can share its name with a method that needs
    // arguments.
    const int propertyIndex = [&] {
        for (int i = meta->propertyCount() - 1; i >= firstProperty; --i) {
            if (nameMatches(meta->property(i).name(), member))
                return i;
        }
        return -1;
    }();
    if (propertyIndex >= 0) {
        if (!arguments.isEmpty())
            fail(kWrongArguments, QStringLiteral("Wrong number of arguments or invalid property assignment"), member);
        const QMetaProperty property = meta->property(propertyIndex);
        try {
            return property.read(&object);
        } catch (const Error&) {
            throw;
        } catch (const std::exception& e) {
            fail(440, QString::fromLocal8Bit(e.what()), member);
        }
    }
    if (named)
        fail(kWrongArguments, QStringLiteral("Wrong number of arguments or invalid property assignment"), member);
    fail(kNoSuchMember, QStringLiteral("Object doesn't support this property or method"), member);
}

} // namespace tarnell::components
