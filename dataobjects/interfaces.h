#pragma once

// The binary contract of the data objects: the two interfaces a plug-in binds
// to, with their members in the order of their slots. A plug-in that gets a
// QObject from the program reaches them with qobject_cast and needs this header
// alone, not the library (every member is virtual). The order of the members
// below must never change; new members go at the end of a new interface.

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

namespace TarnellDataObjects {

// The identifiers of the library, its classes and interfaces.
inline constexpr char kLibraryId[] = "{4183E622-BF89-4807-A77C-5BB0DA6CFBF9}";
inline constexpr char kLibraryVersion[] = "15.1";
inline constexpr char kDataObjectClassId[] = "{9429F67A-9068-49E2-AC5D-2F09C85A27B3}";
inline constexpr char kDataObjectsClassId[] = "{0BBC0D3A-7DEB-4C00-83F7-081AC3496F96}";
inline constexpr char kDataObjectProgId[] = "TarnellDataObjects.kvrDataObject";
inline constexpr char kDataObjectsProgId[] = "TarnellDataObjects.kvrDataObjects";

// One disk: texts, its number and the bytes of its picture attachment.
class _kvrDataObject {
public:
    virtual ~_kvrDataObject() = default;

    virtual void setSDescription(const QString& value) = 0;
    virtual QString sDescription() const = 0;
    virtual void setSDiskType(const QString& value) = 0;
    virtual QString sDiskType() const = 0;
    virtual void setSFiles(const QString& value) = 0;
    virtual QString sFiles() const = 0;
    virtual void setSDate(const QString& value) = 0;
    virtual QString sDate() const = 0;
    virtual void setSSize(const QString& value) = 0;
    virtual QString sSize() const = 0;
    virtual void setSSerialNumber(const QString& value) = 0;
    virtual QString sSerialNumber() const = 0;
    virtual void setSReturnDate(const QString& value) = 0;
    virtual QString sReturnDate() const = 0;
    virtual void setSLoanedDate(const QString& value) = 0;
    virtual QString sLoanedDate() const = 0;
    virtual void setSLoanedTo(const QString& value) = 0;
    virtual QString sLoanedTo() const = 0;
    virtual void setSCategory(const QString& value) = 0;
    virtual QString sCategory() const = 0;
    virtual void setSTitle(const QString& value) = 0;
    virtual QString sTitle() const = 0;
    virtual void setSID(qint32 value) = 0;
    virtual qint32 sID() const = 0;
    virtual void setSFileName(const QString& value) = 0;
    virtual QString sFileName() const = 0;
    // Keeps a copy of the bytes; the result is always empty.
    virtual QVariant SetSFile(const QByteArray& ByteArray) = 0;
    // A copy of the bytes kept; empty when none were set.
    virtual QByteArray GetSFile() const = 0;
    virtual void setSKeywords(const QString& value) = 0;
    virtual QString sKeywords() const = 0;
};

// The interface under its earlier identifier: the same interface, so clients
// built against either get it.
class kvrDataObject_v0 : public _kvrDataObject {};

// An ordered list of disks with the catalogue they came from. It holds counted
// references to the very objects added (shared_ptr), not copies.
class _kvrDataObjects {
public:
    virtual ~_kvrDataObjects() = default;

    virtual void setSDBPath(const QString& value) = 0;
    virtual QString sDBPath() const = 0;
    virtual void setSDBTitle(const QString& value) = 0;
    virtual QString sDBTitle() const = 0;
    // Appends the reference; a null reference is kept like any other.
    virtual void Add(const std::shared_ptr<_kvrDataObject>& kvrData) = 0;
    // The element at Index (0-based). An index outside the array as allocated
    // throws tarnell::Error 9: every index before the first Add; after Clear,
    // index 0 gives a null reference.
    virtual std::shared_ptr<_kvrDataObject> GetKVRData(qint32 Index) const = 0;
    // Empties the list: Count 0, the array one null element.
    virtual void Clear() = 0;
    virtual qint32 Count() const = 0;
};

} // namespace TarnellDataObjects

Q_DECLARE_INTERFACE(TarnellDataObjects::_kvrDataObject, "{1D190A80-5C5B-4FCA-8777-3E080EA26C14}")
Q_DECLARE_INTERFACE(TarnellDataObjects::kvrDataObject_v0, "{4A6C80E3-493D-4072-8027-27D3CCA26652}")
Q_DECLARE_INTERFACE(TarnellDataObjects::_kvrDataObjects, "{7D6A022B-4E1C-4DE8-A1CB-A186C367527D}")

// Members called by name take and give an element as this type; it converts
// to and from QObject* (see dataobjects.h).
Q_DECLARE_METATYPE(std::shared_ptr<TarnellDataObjects::_kvrDataObject>)
