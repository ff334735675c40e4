#pragma once

// TarnellDataObjects: disk records as the program hands them to report
// plug-ins and the cover maker. The classes hold data only; they never touch a
// catalogue, a file or a window.
//
// From C++: make them with std::make_shared (the list keeps counted
// references). By name, through the component layer: every field is a
// Q_PROPERTY, the methods are invokable; GetKVRData gives, and Add takes, a
// std::shared_ptr<_kvrDataObject> that converts to and from QObject* (an
// object that is not held by a shared_ptr cannot be added by name: type
// mismatch). An object made with CreateObject or std::make_shared must not be
// given a QObject parent.

#include "dataobjects/export.h"
#include "dataobjects/interfaces.h"

#include <QObject>

#include <vector>

namespace TarnellDataObjects {

class TARNELLDATAOBJECTS_EXPORT kvrDataObject final : public QObject,
                                                     public kvrDataObject_v0,
                                                     public std::enable_shared_from_this<kvrDataObject> {
    Q_OBJECT
    Q_INTERFACES(TarnellDataObjects::_kvrDataObject TarnellDataObjects::kvrDataObject_v0)
    Q_PROPERTY(QString sDescription READ sDescription WRITE setSDescription)
    Q_PROPERTY(QString sDiskType READ sDiskType WRITE setSDiskType)
    Q_PROPERTY(QString sFiles READ sFiles WRITE setSFiles)
    Q_PROPERTY(QString sDate READ sDate WRITE setSDate)
    Q_PROPERTY(QString sSize READ sSize WRITE setSSize)
    Q_PROPERTY(QString sSerialNumber READ sSerialNumber WRITE setSSerialNumber)
    Q_PROPERTY(QString sReturnDate READ sReturnDate WRITE setSReturnDate)
    Q_PROPERTY(QString sLoanedDate READ sLoanedDate WRITE setSLoanedDate)
    Q_PROPERTY(QString sLoanedTo READ sLoanedTo WRITE setSLoanedTo)
    Q_PROPERTY(QString sCategory READ sCategory WRITE setSCategory)
    Q_PROPERTY(QString sTitle READ sTitle WRITE setSTitle)
    Q_PROPERTY(qint32 sID READ sID WRITE setSID)
    Q_PROPERTY(QString sFileName READ sFileName WRITE setSFileName)
    Q_PROPERTY(QString sKeywords READ sKeywords WRITE setSKeywords)

public:
    kvrDataObject();
    ~kvrDataObject() override;

    void setSDescription(const QString& value) override { description_ = value; }
    QString sDescription() const override { return description_; }
    void setSDiskType(const QString& value) override { diskType_ = value; }
    QString sDiskType() const override { return diskType_; }
    void setSFiles(const QString& value) override { files_ = value; }
    QString sFiles() const override { return files_; }
    void setSDate(const QString& value) override { date_ = value; }
    QString sDate() const override { return date_; }
    void setSSize(const QString& value) override { size_ = value; }
    QString sSize() const override { return size_; }
    void setSSerialNumber(const QString& value) override { serialNumber_ = value; }
    QString sSerialNumber() const override { return serialNumber_; }
    void setSReturnDate(const QString& value) override { returnDate_ = value; }
    QString sReturnDate() const override { return returnDate_; }
    void setSLoanedDate(const QString& value) override { loanedDate_ = value; }
    QString sLoanedDate() const override { return loanedDate_; }
    void setSLoanedTo(const QString& value) override { loanedTo_ = value; }
    QString sLoanedTo() const override { return loanedTo_; }
    void setSCategory(const QString& value) override { category_ = value; }
    QString sCategory() const override { return category_; }
    void setSTitle(const QString& value) override { title_ = value; }
    QString sTitle() const override { return title_; }
    void setSID(qint32 value) override { id_ = value; }
    qint32 sID() const override { return id_; }
    void setSFileName(const QString& value) override { fileName_ = value; }
    QString sFileName() const override { return fileName_; }
    Q_INVOKABLE QVariant SetSFile(const QByteArray& ByteArray) override;
    Q_INVOKABLE QByteArray GetSFile() const override;
    void setSKeywords(const QString& value) override { keywords_ = value; }
    QString sKeywords() const override { return keywords_; }

private:
    // Declaration order of the record.
    qint32 id_ = 0;
    QString title_;
    QString category_;
    QString loanedTo_;
    QString loanedDate_;
    QString returnDate_;
    QString serialNumber_;
    QString size_;
    QString date_;
    QString files_;
    QString diskType_;
    QString description_;
    QString fileName_;
    QByteArray file_;
    QString keywords_;
};

class TARNELLDATAOBJECTS_EXPORT kvrDataObjects final : public QObject, public _kvrDataObjects {
    Q_OBJECT
    Q_INTERFACES(TarnellDataObjects::_kvrDataObjects)
    Q_PROPERTY(QString sDBPath READ sDBPath WRITE setSDBPath)
    Q_PROPERTY(QString sDBTitle READ sDBTitle WRITE setSDBTitle)
    Q_PROPERTY(qint32 Count READ Count)

public:
    kvrDataObjects();
    ~kvrDataObjects() override;

    void setSDBPath(const QString& value) override { dbPath_ = value; }
    QString sDBPath() const override { return dbPath_; }
    void setSDBTitle(const QString& value) override { dbTitle_ = value; }
    QString sDBTitle() const override { return dbTitle_; }
    Q_INVOKABLE void Add(const std::shared_ptr<TarnellDataObjects::_kvrDataObject>& kvrData) override;
    Q_INVOKABLE std::shared_ptr<TarnellDataObjects::_kvrDataObject> GetKVRData(qint32 Index) const override;
    Q_INVOKABLE void Clear() override;
    qint32 Count() const override { return last_ + 1; }

private:
    std::vector<std::shared_ptr<_kvrDataObject>> items_; // the array as allocated
    qint32 last_ = -1;                                    // the last used index
    QString dbPath_;
    QString dbTitle_;
};

// A new object by programmatic identifier ("TarnellDataObjects.kvrDataObject",
// "TarnellDataObjects.kvrDataObjects", without regard to case) or class
// identifier (braces optional). Throws tarnell::Error 429 for any other name.
TARNELLDATAOBJECTS_EXPORT std::shared_ptr<QObject> CreateObject(const QString& identifier);

} // namespace TarnellDataObjects
