// The C interface: handles that share the C++ objects, error numbers as results,
// the last failure's text per thread, UTF-8 texts the caller frees.

#include "TarnellAutomation/tarnellautomation_c.h"

#include "automation/private.h"

#include <cstdlib>
#include <cstring>
#include <new>

using namespace TarnellAutomation;

// The only handle that holds its object by value: the kvrIData lives and dies with the handle. The
// handles below hold shared pointers instead, so releasing one drops a reference and nothing more.
struct TarnellData {
    kvrIData object;
};
// A list of references fixed when the list is made. A disk handle taken from it has its own
// reference and stays usable after the list is released.
struct TarnellDiskList {
    std::vector<std::shared_ptr<Disk>> disks;
};
// Kept as a plain aggregate with the shared pointer as its one member, because newHandle builds
// every such handle as Handle{object}. Another member or a constructor here must still allow that
// form.
struct TarnellDisk {
    std::shared_ptr<Disk> object;
};
struct TarnellAttachment {
    std::shared_ptr<Attachment> object;
};
struct TarnellFolders {
    std::shared_ptr<Folders> object;
};
struct TarnellFolder {
    std::shared_ptr<Folder> object;
};
struct TarnellFiles {
    std::shared_ptr<Files> object;
};
struct TarnellFile {
    std::shared_ptr<File> object;
};

namespace {

// These go out as function results as well as into the last error. Success is 0, so no failure
// number may be 0.
constexpr int32_t kErrOutOfMemory = 7;
constexpr int32_t kErrInvalidArgument = 5;
constexpr int32_t kErrNoObject = 91;
constexpr int32_t kErrInternal = 51;

// Number and text belong together and are set together by fail(). Until the first failure on a
// thread they are 0 and an empty text.
struct LastError {
    int32_t number = 0;
    QByteArray text = QByteArray("");
};

LastError& lastError()
{
    // Created on a thread's first use of it, so a failure on one thread never replaces the text
    // another thread is still reading.
    thread_local LastError error;
    return error;
}

// Records the failure and hands the number back, so that a caller can write "return fail(...)" in
// one step. The text is stored as UTF-8 here because tarnell_last_error gives out a pointer into
// it and has no place to convert.
int32_t fail(int32_t number, const QString& text)
{
    LastError& e = lastError();
    e.number = number;
    e.text = text.toUtf8();
    return number;
}

// Runs the work; every failure becomes the result number and this thread's last error.
template <typename F>
int32_t run(F&& work) noexcept
{
    // No exception may leave through a C function, so whatever can throw, allocation and text
    // conversion included, belongs inside the work. Results are assigned as the work's last step
    // where possible: when it throws earlier, the caller's pointer keeps the null it was given
    // before.
    try {
        work();
        // Success leaves the last error as it was. After a call that failed with 5 and one that
        // succeeded, tarnell_last_error_number still says 5, so callers must go by each call's
        // result first.
        return 0;
    } catch (const Error& e) {
        // Two separate exception types carry a number and a description: the one of the
        // TarnellAutomation namespace and the one of tarnell. Each needs its own handler, or its
        // number would be lost to the general one at the end.
        return fail(e.number(), e.description());
    } catch (const tarnell::Error& e) {
        return fail(e.number(), e.description());
    } catch (const std::bad_alloc&) {
        return fail(kErrOutOfMemory, QStringLiteral("Out of memory"));
    } catch (...) {
        // Nothing is known about the type caught here, so a fixed number and text stand in for its
        // own.
        return fail(kErrInternal, QStringLiteral("Internal error"));
    }
}

// For a null handle. Like badArgument(), it records the error and returns its number.
int32_t noObject() { return fail(kErrNoObject, QStringLiteral("Object variable or With block variable not set")); }
int32_t badArgument() { return fail(kErrInvalidArgument, QStringLiteral("Invalid procedure call or argument")); }

// Returns a terminated UTF-8 copy that the caller gives back through tarnell_free, hence malloc
// and not new. An empty text becomes a one-byte allocation holding just the terminator, not a null
// pointer. It throws when memory runs out, so it must be called within run().
char* copyOut(const QString& text)
{
    // Most texts are ASCII: one byte per character, one allocation.
    const qsizetype n = text.size();
    // The scan runs over UTF-16 units and stops at the first one from 0x80 up. "abc" passes whole
    // and takes 4 bytes with its terminator; "aé" stops at index 1, since é is 0xE9, and goes the
    // UTF-8 way below, where it takes 1 + 2 bytes and a terminator.
    const ushort* u = text.utf16();
    qsizetype ascii = 0;
    while (ascii < n && u[ascii] < 0x80)
        ++ascii;
    if (ascii == n) {
        auto* p = static_cast<char*>(std::malloc(std::size_t(n) + 1));
        if (!p)
            throw std::bad_alloc();
        // Narrowing each unit to a char loses nothing, as the scan has shown all of them to be
        // below 0x80, where ASCII and UTF-8 agree.
        for (qsizetype i = 0; i < n; ++i)
            p[i] = char(u[i]);
        p[n] = '\0';
        return p;
    }
    const QByteArray utf8 = text.toUtf8();
    auto* p = static_cast<char*>(std::malloc(std::size_t(utf8.size()) + 1));
    if (!p)
        throw std::bad_alloc();
    // The extra byte copied is the terminator that QByteArray keeps behind its data.
    std::memcpy(p, utf8.constData(), std::size_t(utf8.size()) + 1);
    return p;
}

// The source needs no terminator, since the length rules; one is added to the copy. Like copyOut
// it allocates with malloc and throws on failure, so it too belongs within run().
char* copyBytes(const char* bytes, qsizetype length)
{
    auto* p = static_cast<char*>(std::malloc(std::size_t(length) + 1));
    if (!p)
        throw std::bad_alloc();
    std::memcpy(p, bytes, std::size_t(length));
    p[length] = '\0';
    return p;
}

// A null pointer is accepted and gives a null QString, so a caller may leave out a text without an
// error. The conversion allocates, which is why the setters call this inside run().
QString in(const char* utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }

// Wraps an object in a new handle that shares it. A null object is no failure: the result is 0 and
// *out is null, so callers have to look at both.
template <typename Handle, typename Object>
int32_t newHandle(Handle** out, std::shared_ptr<Object> object)
{
    // The creating functions call this directly, without TARNELL_NEED_OUT, so the pointer is
    // checked and cleared here as well.
    if (!out)
        return badArgument();
    *out = nullptr;
    // The object is moved into the handle, so the reference passed in becomes the handle's own
    // with no further one taken.
    return run([&] { *out = object ? new Handle{std::move(object)} : nullptr; });
}

} // namespace

// Checks of the handle and the result pointer every accessor starts with.
#define TARNELL_NEED(handle)                                                                                           \
    if (!(handle))                                                                                                     \
    return noObject()
// The order matters. The result pointer is tested before anything is written through it, and the
// result is cleared before the handle is tested, so a null handle gives 91 with *out already null
// or zero. The closing return has no semicolon: the line that uses the macro supplies it.
#define TARNELL_NEED_OUT(handle, out)                                                                                  \
    if (!(out))                                                                                                        \
        return badArgument();                                                                                          \
    *(out) = {};                                                                                                       \
    if (!(handle))                                                                                                     \
    return noObject()

// A stored property of one of the shared objects, read and written.
#define TARNELL_TEXT_PROPERTY(prefix, Handle, name, Getter, Setter)                                                     \
    int32_t tarnell_##prefix##_get_##name(const Handle* h, char** out)                                                 \
    {                                                                                                                  \
        TARNELL_NEED_OUT(h, out);                                                                                      \
        return run([&] { *out = copyOut(h->object->Getter()); });                                                      \
    }                                                                                                                  \
    int32_t tarnell_##prefix##_set_##name(Handle* h, const char* value)                                                \
    {                                                                                                                  \
        TARNELL_NEED(h);                                                                                               \
        return run([&] { h->object->Setter(in(value)); });                                                             \
    }
// Calls the getter and setter without run(), so it suits only properties whose accessors cannot
// throw. One that allocates or reads the database needs a form with run(), as the text properties
// have.
#define TARNELL_VALUE_PROPERTY(prefix, Handle, name, Type, Getter, Setter)                                              \
    int32_t tarnell_##prefix##_get_##name(const Handle* h, Type* out)                                                  \
    {                                                                                                                  \
        TARNELL_NEED_OUT(h, out);                                                                                      \
        *out = h->object->Getter();                                                                                    \
        return 0;                                                                                                      \
    }                                                                                                                  \
    int32_t tarnell_##prefix##_set_##name(Handle* h, Type value)                                                       \
    {                                                                                                                  \
        TARNELL_NEED(h);                                                                                               \
        h->object->Setter(value);                                                                                      \
        return 0;                                                                                                      \
    }
// A file's text: ASCII bytes as the catalogue holds them go out as they are,
// with no text object between (a listing reads millions of them).
#define TARNELL_FILE_TEXT_PROPERTY(name, Getter, Setter)                                                                \
    int32_t tarnell_file_get_##name(const TarnellFile* h, char** out)                                                  \
    {                                                                                                                  \
        TARNELL_NEED_OUT(h, out);                                                                                      \
        return run([&] {                                                                                               \
            const char* bytes = nullptr;                                                                               \
            qsizetype length = 0;                                                                                      \
            *out = Internal::of(*h->object).rawAscii(FileRow::Getter, bytes, length) ? copyBytes(bytes, length)        \
                                                                                     : copyOut(h->object->Getter());   \
        });                                                                                                            \
    }                                                                                                                  \
    int32_t tarnell_file_set_##name(TarnellFile* h, const char* value)                                                 \
    {                                                                                                                  \
        TARNELL_NEED(h);                                                                                               \
        return run([&] { h->object->Setter(in(value)); });                                                             \
    }
// C sees an int: reading gives exactly 1 or 0, and writing takes any non-zero value as true, so 2
// is read back as 1 from a property that simply stores it. As with the value properties there is
// no run() around the accessors.
#define TARNELL_BOOL_PROPERTY(prefix, Handle, name, Getter, Setter)                                                     \
    int32_t tarnell_##prefix##_get_##name(const Handle* h, int* out)                                                   \
    {                                                                                                                  \
        TARNELL_NEED_OUT(h, out);                                                                                      \
        *out = h->object->Getter() ? 1 : 0;                                                                            \
        return 0;                                                                                                      \
    }                                                                                                                  \
    int32_t tarnell_##prefix##_set_##name(Handle* h, int value)                                                        \
    {                                                                                                                  \
        TARNELL_NEED(h);                                                                                               \
        h->object->Setter(value != 0);                                                                                 \
        return 0;                                                                                                      \
    }

extern "C" {

// The pointer leads into this thread's stored error. It must not be passed to tarnell_free, and it
// holds only until the next failure on the same thread replaces the text, so a caller that needs
// it longer copies it.
const char* tarnell_last_error(void) { return lastError().text.constData(); }
int32_t tarnell_last_error_number(void) { return lastError().number; }
// For texts and attachment bytes only, which come from malloc. Handles come from new and go back
// through their own release function. Null is accepted.
void tarnell_free(void* memory) { std::free(memory); }

// --- the entry object ------------------------------------------------------------

int32_t tarnell_data_new(TarnellData** out)
{
    // There is no handle to check yet, so the test of TARNELL_NEED_OUT is written out for the
    // pointer alone.
    if (!out)
        return badArgument();
    *out = nullptr;
    return run([&] { *out = new TarnellData; });
}

// Destroys the kvrIData itself, as no other handle shares it. Null is accepted here and in the
// other release functions, because delete ignores it.
void tarnell_data_release(TarnellData* data) { delete data; }

int32_t tarnell_data_get_database_path(const TarnellData* data, char** out)
{
    TARNELL_NEED_OUT(data, out);
    return run([&] { *out = copyOut(data->object.DatabasePath()); });
}

int32_t tarnell_data_set_database_path(TarnellData* data, const char* path)
{
    TARNELL_NEED(data);
    // The path is converted inside the work, so running out of memory there also comes back as a
    // result number.
    return run([&] { data->object.setDatabasePath(in(path)); });
}

int32_t tarnell_data_get_database_password(const TarnellData* data, char** out)
{
    TARNELL_NEED_OUT(data, out);
    return run([&] { *out = copyOut(data->object.DatabasePassword()); });
}

int32_t tarnell_data_set_database_password(TarnellData* data, const char* password)
{
    TARNELL_NEED(data);
    return run([&] { data->object.setDatabasePassword(in(password)); });
}

int32_t tarnell_data_open_database(TarnellData* data)
{
    TARNELL_NEED(data);
    // What goes wrong while opening arrives as an exception and leaves as the result, with its
    // description in tarnell_last_error.
    return run([&] { data->object.OpenDatabase(); });
}

int32_t tarnell_data_close_database(TarnellData* data)
{
    TARNELL_NEED(data);
    return run([&] { data->object.CloseDatabase(); });
}

// Only a null argument makes this fail: a closed database is the answer 0 in *out with the result
// 0.
int32_t tarnell_data_is_open(const TarnellData* data, int* out)
{
    TARNELL_NEED_OUT(data, out);
    *out = data->object.IsOpen() ? 1 : 0;
    return 0;
}

int32_t tarnell_data_get_connection_string(const TarnellData* data, char** out)
{
    TARNELL_NEED_OUT(data, out);
    return run([&] { *out = copyOut(data->object.GetConnectionString()); });
}

int32_t tarnell_data_get_filter(const TarnellData* data, int16_t cls_type, char** out)
{
    TARNELL_NEED_OUT(data, out);
    // The type number goes on unchecked; if the object refuses it by throwing, run() turns that
    // into the result. The same holds for the other functions that take cls_type.
    return run([&] { *out = copyOut(data->object.Filter(cls_type)); });
}

int32_t tarnell_data_set_filter(TarnellData* data, int16_t cls_type, const char* filter)
{
    TARNELL_NEED(data);
    return run([&] { data->object.setFilter(cls_type, in(filter)); });
}

int32_t tarnell_data_get_sort_string(const TarnellData* data, int16_t cls_type, char** out)
{
    TARNELL_NEED_OUT(data, out);
    return run([&] { *out = copyOut(data->object.SortString(cls_type)); });
}

int32_t tarnell_data_set_sort_string(TarnellData* data, int16_t cls_type, const char* sort)
{
    TARNELL_NEED(data);
    return run([&] { data->object.setSortString(cls_type, in(sort)); });
}

int32_t tarnell_data_disk_count(TarnellData* data, int32_t* out)
{
    TARNELL_NEED_OUT(data, out);
    // A failed count leaves *out at 0, which looks like an empty catalogue; only the result tells
    // the two apart.
    return run([&] { *out = data->object.DiskCount(); });
}

// number_of_disks is handed to GetDiskList as it came. Unlike *out it is not cleared first, so
// after a null handle it still holds the caller's old value.
int32_t tarnell_data_get_disk_list(TarnellData* data, TarnellDiskList** out, int32_t* number_of_disks)
{
    TARNELL_NEED_OUT(data, out);
    return run([&] {
        // The list is held by a unique_ptr until the query has succeeded, so an exception from
        // GetDiskList frees it. Only then does release() pass it to the caller, who ends it with
        // tarnell_disklist_release.
        auto list = std::make_unique<TarnellDiskList>();
        list->disks = data->object.GetDiskList(number_of_disks);
        *out = list.release();
    });
}

int32_t tarnell_data_get_disk(TarnellData* data, int32_t id, TarnellDisk** out)
{
    TARNELL_NEED_OUT(data, out);
    // If GetDisk throws, the new expression gives its memory back and the assignment never
    // happens, so nothing leaks and *out stays null.
    return run([&] { *out = new TarnellDisk{data->object.GetDisk(id)}; });
}

int32_t tarnell_data_get_category(TarnellData* data, int32_t cat_id, char** out)
{
    TARNELL_NEED_OUT(data, out);
    return run([&] { *out = copyOut(data->object.GetCategory(cat_id)); });
}

int32_t tarnell_data_get_mime_type(const TarnellData* data, const char* file_name, char** out)
{
    TARNELL_NEED_OUT(data, out);
    return run([&] { *out = copyOut(data->object.GetMimeType(in(file_name))); });
}

// The size is a double, which holds whole numbers exactly up to 2^53, far beyond what an int32_t
// could carry.
int32_t tarnell_data_formated_bytes(const TarnellData* data, double bytes, char** out)
{
    TARNELL_NEED_OUT(data, out);
    return run([&] { *out = copyOut(data->object.FormatedBytes(bytes)); });
}

// --- the disk list ------------------------------------------------------------------

int32_t tarnell_disklist_count(const TarnellDiskList* list, int32_t* out)
{
    TARNELL_NEED_OUT(list, out);
    *out = int32_t(list->disks.size());
    // Reading the size of the vector cannot throw, so no run() is needed.
    return 0;
}

// Indexes start at 0. Each call makes a new handle on the same Disk, so two calls with one index
// give two handles that see each other's changes, and each has to be released.
int32_t tarnell_disklist_item(const TarnellDiskList* list, int32_t index, TarnellDisk** out)
{
    TARNELL_NEED_OUT(list, out);
    // The sign is tested before the cast, so the cast sees only values from 0 up. With 3 disks, 0
    // to 2 pass, while -1 and 3 give the subscript error and leave *out null.
    if (index < 0 || std::size_t(index) >= list->disks.size())
        return fail(kErrSubscript, QStringLiteral("Subscript out of range"));
    return newHandle(out, list->disks[std::size_t(index)]);
}

void tarnell_disklist_release(TarnellDiskList* list) { delete list; }

// --- disks --------------------------------------------------------------------------------

int32_t tarnell_disk_new(TarnellDisk** out) { return newHandle(out, std::make_shared<Disk>()); }
// Ends the handle, not necessarily the Disk: that lives on while a list or another handle still
// refers to it.
void tarnell_disk_release(TarnellDisk* disk) { delete disk; }

int32_t tarnell_disk_get_folders(TarnellDisk* disk, TarnellFolders** out)
{
    TARNELL_NEED_OUT(disk, out);
    return run([&] { *out = new TarnellFolders{disk->object->Folders()}; });
}

// A null folders handle is allowed and passes a null object to the disk. The disk gets the shared
// object, not the handle, so the caller still owns its handle and must release it.
int32_t tarnell_disk_set_folders(TarnellDisk* disk, TarnellFolders* folders)
{
    TARNELL_NEED(disk);
    disk->object->setFolders(folders ? folders->object : nullptr);
    return 0;
}

// Each line here defines a pair of C functions: this one gives tarnell_disk_get_id and
// tarnell_disk_set_id, which call ID() and setID(). The C name and the C++ names are given
// separately because their spelling differs. Renaming the third argument changes an exported
// function.
TARNELL_VALUE_PROPERTY(disk, TarnellDisk, id, int32_t, ID, setID)
TARNELL_VALUE_PROPERTY(disk, TarnellDisk, serial_no, int32_t, SerialNO, setSerialNO)
TARNELL_TEXT_PROPERTY(disk, TarnellDisk, title, Title, setTitle)
TARNELL_VALUE_PROPERTY(disk, TarnellDisk, added, double, Added, setAdded)
TARNELL_TEXT_PROPERTY(disk, TarnellDisk, description, Description, setDescription)
TARNELL_TEXT_PROPERTY(disk, TarnellDisk, disk_type, DiskType, setDiskType)
TARNELL_VALUE_PROPERTY(disk, TarnellDisk, number_of_items, int32_t, NumberOfItems, setNumberOfItems)
TARNELL_VALUE_PROPERTY(disk, TarnellDisk, total_size, double, TotalSize, setTotalSize)
TARNELL_VALUE_PROPERTY(disk, TarnellDisk, cat_id, int32_t, CatID, setCatID)
TARNELL_VALUE_PROPERTY(disk, TarnellDisk, loaner_id, int32_t, LoanerID, setLoanerID)
TARNELL_VALUE_PROPERTY(disk, TarnellDisk, loan_date, double, LoanDate, setLoanDate)
TARNELL_VALUE_PROPERTY(disk, TarnellDisk, return_date, double, ReturnDate, setReturnDate)
TARNELL_BOOL_PROPERTY(disk, TarnellDisk, is_audio_disc, IsAudioDisc, setIsAudioDisc)
TARNELL_TEXT_PROPERTY(disk, TarnellDisk, category, Category, setCategory)

int32_t tarnell_disk_get_attachment(TarnellDisk* disk, TarnellAttachment** out)
{
    TARNELL_NEED_OUT(disk, out);
    return run([&] { *out = new TarnellAttachment{disk->object->Attachment()}; });
}

int32_t tarnell_disk_set_attachment(TarnellDisk* disk, TarnellAttachment* attachment)
{
    TARNELL_NEED(disk);
    // As with the folders, null passes on a null object, and the caller keeps its own handle.
    disk->object->setAttachment(attachment ? attachment->object : nullptr);
    return 0;
}

// --- attachments ----------------------------------------------------------------------------

int32_t tarnell_attachment_new(TarnellAttachment** out) { return newHandle(out, std::make_shared<Attachment>()); }
void tarnell_attachment_release(TarnellAttachment* attachment) { delete attachment; }

// Gives the bytes with their length and no terminator, since the content may hold zero bytes
// itself. The caller frees them with tarnell_free. has_data may be null when the caller does not
// want it.
int32_t tarnell_attachment_get_data(TarnellAttachment* attachment, unsigned char** out, int64_t* size, int* has_data)
{
    if (!out || !size)
        return badArgument();
    *out = nullptr;
    *size = 0;
    if (has_data)
        *has_data = 0;
    // With several results TARNELL_NEED_OUT does not fit, so they are checked and cleared by hand
    // above, before the handle is tested; a null handle therefore still leaves defined values in
    // all of them.
    TARNELL_NEED(attachment);
    return run([&] {
        bool any = false;
        const QByteArray bytes = attachment->object->GetData(&any);
        // Without bytes nothing is allocated, and the call succeeds with *out null and *size 0.
        // For 5 bytes, exactly 5 are allocated and *size is 5.
        if (!bytes.isEmpty()) {
            auto* p = static_cast<unsigned char*>(std::malloc(std::size_t(bytes.size())));
            if (!p)
                throw std::bad_alloc();
            std::memcpy(p, bytes.constData(), std::size_t(bytes.size()));
            *out = p;
            *size = bytes.size();
        }
        // Taken from what GetData reports, not from the length, so it can tell apart cases where
        // *size is 0. It is written last: when the allocation fails it stays 0 like the other
        // results.
        if (has_data)
            *has_data = any ? 1 : 0;
    });
}

TARNELL_TEXT_PROPERTY(attachment, TarnellAttachment, file_name, FileName, setFileName)
TARNELL_TEXT_PROPERTY(attachment, TarnellAttachment, mime_type, MimeType, setMimeType)
TARNELL_VALUE_PROPERTY(attachment, TarnellAttachment, serial_no, int32_t, SerialNO, setSerialNO)

int32_t tarnell_attachment_get_size(TarnellAttachment* attachment, int32_t* out)
{
    TARNELL_NEED_OUT(attachment, out);
    // Runs inside run(), unlike the plain value properties, so a failure while finding the size
    // becomes a result and *out stays 0.
    return run([&] { *out = attachment->object->Size(); });
}

// --- folders ----------------------------------------------------------------------------------

int32_t tarnell_folders_new(TarnellFolders** out) { return newHandle(out, std::make_shared<Folders>()); }
void tarnell_folders_release(TarnellFolders* folders) { delete folders; }

int32_t tarnell_folders_add(TarnellFolders* folders, int32_t serial_no, const char* path, int32_t root_id,
                            int32_t parent_id)
{
    TARNELL_NEED(folders);
    // Both the text conversion and the growth of the collection can run out of memory, so they
    // share one run().
    return run([&] { folders->object->Add(serial_no, in(path), root_id, parent_id); });
}

int32_t tarnell_folders_item(const TarnellFolders* folders, int32_t index, TarnellFolder** out)
{
    TARNELL_NEED_OUT(folders, out);
    std::shared_ptr<Folder> folder;
    // Fetching and wrapping are two steps, each with its own result. The index is not checked
    // here: an exception from Folder(index) becomes rc and is returned at once, with *out still
    // null and the last error set.
    if (const int32_t rc = run([&] { folder = folders->object->Folder(index); }))
        return rc;
    // If the collection gave a null pointer without throwing, this returns 0 and a null handle.
    return newHandle(out, std::move(folder));
}

int32_t tarnell_folders_count(const TarnellFolders* folders, int32_t* out)
{
    TARNELL_NEED_OUT(folders, out);
    *out = folders->object->Count();
    return 0;
}

int32_t tarnell_folders_clear(TarnellFolders* folders)
{
    TARNELL_NEED(folders);
    // Folder handles taken before stay valid, since each holds its own reference to its Folder.
    return run([&] { folders->object->Clear(); });
}

int32_t tarnell_folder_new(TarnellFolder** out) { return newHandle(out, std::make_shared<Folder>()); }
void tarnell_folder_release(TarnellFolder* folder) { delete folder; }

TARNELL_TEXT_PROPERTY(folder, TarnellFolder, path, Path, setPath)
TARNELL_VALUE_PROPERTY(folder, TarnellFolder, parent_id, int32_t, ParentID, setParentID)
TARNELL_VALUE_PROPERTY(folder, TarnellFolder, root_id, int32_t, RootID, setRootID)
TARNELL_VALUE_PROPERTY(folder, TarnellFolder, serial_no, int32_t, SerialNO, setSerialNO)

int32_t tarnell_folder_get_files(TarnellFolder* folder, TarnellFiles** out)
{
    TARNELL_NEED_OUT(folder, out);
    // The allocation of the handle alone can throw, so even this short step needs run().
    return run([&] { *out = new TarnellFiles{folder->object->Files()}; });
}

// --- files ---------------------------------------------------------------------------------------

int32_t tarnell_files_new(TarnellFiles** out) { return newHandle(out, std::make_shared<Files>()); }
void tarnell_files_release(TarnellFiles* files) { delete files; }

int32_t tarnell_files_add(TarnellFiles* files, const char* file_name, const char* path, const char* file_version,
                          double size, double created_date, double modified_date, const char* note,
                          const char* track_info, const char* keywords)
{
    TARNELL_NEED(files);
    // All the texts are converted before Add is entered, so a failed conversion adds nothing.
    // Texts passed as null arrive as null strings; the sizes and dates go through unchanged.
    return run([&] {
        files->object->Add(in(file_name), in(path), in(file_version), size, created_date, modified_date, in(note),
                           in(track_info), in(keywords));
    });
}

int32_t tarnell_files_item(const TarnellFiles* files, int32_t index, TarnellFile** out)
{
    TARNELL_NEED_OUT(files, out);
    std::shared_ptr<File> file;
    // Works as tarnell_folders_item does: the index is judged by File(index), and its exception
    // ends the call before a handle is made.
    if (const int32_t rc = run([&] { file = files->object->File(index); }))
        return rc;
    return newHandle(out, std::move(file));
}

int32_t tarnell_files_set_item(TarnellFiles* files, int32_t index, TarnellFile* file)
{
    TARNELL_NEED(files);
    // A null file handle is not refused here but passed on as a null object, and setFile decides
    // on it and on the index. The collection receives the File itself, so the caller goes on
    // owning the handle.
    return run([&] { files->object->setFile(index, file ? file->object : nullptr); });
}

int32_t tarnell_files_count(const TarnellFiles* files, int32_t* out)
{
    TARNELL_NEED_OUT(files, out);
    *out = files->object->Count();
    return 0;
}

int32_t tarnell_files_clear(TarnellFiles* files)
{
    TARNELL_NEED(files);
    // A File that a handle still refers to outlives its removal from the collection.
    return run([&] { files->object->Clear(); });
}

int32_t tarnell_file_new(TarnellFile** out) { return newHandle(out, std::make_shared<File>()); }
void tarnell_file_release(TarnellFile* file) { delete file; }

// The getter's name does double duty: FileRow::FileName picks the field for rawAscii, and
// FileName() is the way taken when rawAscii returns false. A property defined this way therefore
// needs the same name in both. Either way the caller receives a terminated malloc copy and cannot
// tell which path made it.
TARNELL_FILE_TEXT_PROPERTY(file_name, FileName, setFileName)
TARNELL_FILE_TEXT_PROPERTY(path, Path, setPath)
TARNELL_FILE_TEXT_PROPERTY(file_version, FileVersion, setFileVersion)
TARNELL_VALUE_PROPERTY(file, TarnellFile, size, double, Size, setSize)
TARNELL_VALUE_PROPERTY(file, TarnellFile, created_date, double, CreatedDate, setCreatedDate)
TARNELL_VALUE_PROPERTY(file, TarnellFile, modified_date, double, ModifiedDate, setModifiedDate)
TARNELL_FILE_TEXT_PROPERTY(note, Note, setNote)
TARNELL_FILE_TEXT_PROPERTY(track_info, TrackInfo, setTrackInfo)
TARNELL_FILE_TEXT_PROPERTY(keywords, Keywords, setKeywords)

} // extern "C"
