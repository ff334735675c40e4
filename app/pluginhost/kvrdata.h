#pragma once

// The disks of the open catalogue as data objects, for report plug-ins and the
// cover maker: one kvrDataObject per disk whose category exists, by disk
// number, its fields as texts in the forms the program shows them.

#include "dataobjects/dataobjects.h"

#include <QString>

#include <functional>
#include <memory>

namespace tarnell::db {
class Connection;
}

namespace KvrData {

// The display name of a loaner by number ("" when none): the main window's
// GetLoaner with its cache.
using LoanerName = std::function<QString(qint64 loanerId)>;

// Every disk; with FileData the bytes of picture attachments (".jpg", ".gif",
// ".bmp", without regard to case) as well. sDBPath and sDBTitle are set, also
// for a catalogue without disks. Failures (a failing query) are thrown.
std::shared_ptr<TarnellDataObjects::kvrDataObjects> GetKVRDataObjects(tarnell::db::Connection& db, bool FileData,
                                                                      const LoanerName& GetLoaner,
                                                                      const QString& dbPath, const QString& dbTitle);

// The disk of that number filled the same way; null when there is none or its
// category is gone.
std::shared_ptr<TarnellDataObjects::kvrDataObject> GetKVRDataObject(tarnell::db::Connection& db, qint32 nID,
                                                                    bool FileData, const LoanerName& GetLoaner);

// The same disks with their number and title only.
std::shared_ptr<TarnellDataObjects::kvrDataObjects> GetKVRDataObjectsTitleOnly(tarnell::db::Connection& db,
                                                                               const QString& dbPath,
                                                                               const QString& dbTitle);

} // namespace KvrData
