#pragma once

// How the cover maker reaches the disks of the open catalogue. The main window
// (which sits above this library) sets these when it is built; they are its
// GetKVRDataObjects and GetKVRDataObject, so the objects carry its loaner names
// and catalogue title. Tests set their own. While one is unset the cover maker
// reports that the data objects cannot be made.

#include "dataobjects/interfaces.h"

#include <functional>
#include <memory>

namespace Covers {

struct DataObjectHooks {
    // Every disk whose category exists, by number; with FileData the bytes of
    // picture attachments too. Failures are thrown.
    std::function<std::shared_ptr<TarnellDataObjects::_kvrDataObjects>(bool FileData)> GetKVRDataObjects;
    // The disk of that number; null when there is none.
    std::function<std::shared_ptr<TarnellDataObjects::_kvrDataObject>(qint32 nID, bool FileData)> GetKVRDataObject;
};

inline DataObjectHooks MainWindow;

} // namespace Covers
