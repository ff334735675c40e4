/*
 * TarnellAutomation for C and scripting languages (ctypes, FFI and the like).
 *
 * The same library as tarnellautomation.h, through opaque handles:
 * - Every function that can fail returns 0 or the error number (1 no open
 *   catalogue, 9 index out of range, 10 no path, 11 no such file, 13 type
 *   mismatch, 94 an empty value, -2147217843 wrong password ...), and
 *   tarnell_last_error() then gives its description. A NULL handle is error 91,
 *   a NULL result pointer error 5.
 * - Handles come from *_new and from getters, and each is given back with its
 *   *_release function. A handle shares its object: releasing the handle of a
 *   disk leaves a folder handle taken from it valid.
 * - Texts go in and come out as UTF-8, zero-terminated: a text ends at its
 *   first zero byte, so a stored U+0000 ends a text that comes out (the C++
 *   interface gives the whole text), and a text that goes in cannot hold one.
 *   Byte buffers (attachments) come with their size. Texts and byte buffers
 *   that come out belong to the caller, who frees them with tarnell_free().
 * - Booleans are int (0 false, anything else true); dates are day numbers
 *   counted from 1899-12-30 00:00 with the time of day as the fraction.
 * - State belongs to the calling thread: each thread has its own catalogue
 *   connection and its own filter and sort texts, which the entry object sets.
 */
#ifndef TARNELLAUTOMATION_C_H
#define TARNELLAUTOMATION_C_H

#include <stdint.h>

#define TARNELL_C_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TarnellData TarnellData; /* the entry object (kvrIData) */
typedef struct TarnellDiskList TarnellDiskList;
typedef struct TarnellDisk TarnellDisk;
typedef struct TarnellAttachment TarnellAttachment;
typedef struct TarnellFolders TarnellFolders;
typedef struct TarnellFolder TarnellFolder;
typedef struct TarnellFiles TarnellFiles;
typedef struct TarnellFile TarnellFile;

enum { TARNELL_CLS_DISK = 0, TARNELL_CLS_FOLDER = 1, TARNELL_CLS_FILE = 2 };

/* The description of this thread's last failure ("" before any); valid until the next failure on this thread. */
TARNELL_C_API const char* tarnell_last_error(void);
/* The number of this thread's last failure (0 before any). */
TARNELL_C_API int32_t tarnell_last_error_number(void);
/* Frees a text or byte buffer the library handed out; NULL is allowed. */
TARNELL_C_API void tarnell_free(void* memory);

/* --- the entry object ------------------------------------------------------ */

/* A new entry object; the thread gets a new, closed connection. */
TARNELL_C_API int32_t tarnell_data_new(TarnellData** out);
/* Destroys it; an open catalogue of the thread is closed. */
TARNELL_C_API void tarnell_data_release(TarnellData* data);

TARNELL_C_API int32_t tarnell_data_get_database_path(const TarnellData* data, char** out);
TARNELL_C_API int32_t tarnell_data_set_database_path(TarnellData* data, const char* path);
TARNELL_C_API int32_t tarnell_data_get_database_password(const TarnellData* data, char** out);
/* Empty or NULL: the default catalogue password. */
TARNELL_C_API int32_t tarnell_data_set_database_password(TarnellData* data, const char* password);

/* Opens the catalogue read-only on this thread, closing what it had open. */
TARNELL_C_API int32_t tarnell_data_open_database(TarnellData* data);
TARNELL_C_API int32_t tarnell_data_close_database(TarnellData* data);
TARNELL_C_API int32_t tarnell_data_is_open(const TarnellData* data, int* out);
TARNELL_C_API int32_t tarnell_data_get_connection_string(const TarnellData* data, char** out);

/* Filter (a WHERE condition) and sort order (an ORDER BY list) of this thread
 * for disks, folders or files (TARNELL_CLS_*), in the catalogue's query dialect. */
TARNELL_C_API int32_t tarnell_data_get_filter(const TarnellData* data, int16_t cls_type, char** out);
TARNELL_C_API int32_t tarnell_data_set_filter(TarnellData* data, int16_t cls_type, const char* filter);
TARNELL_C_API int32_t tarnell_data_get_sort_string(const TarnellData* data, int16_t cls_type, char** out);
TARNELL_C_API int32_t tarnell_data_set_sort_string(TarnellData* data, int16_t cls_type, const char* sort);

TARNELL_C_API int32_t tarnell_data_disk_count(TarnellData* data, int32_t* out);
/* The disks that pass the filter, in the sort order; number_of_disks (may be
 * NULL) receives the last index, that is the count - 1. */
TARNELL_C_API int32_t tarnell_data_get_disk_list(TarnellData* data, TarnellDiskList** out, int32_t* number_of_disks);
/* The disk of that number; one whose ID is -1 when there is none. */
TARNELL_C_API int32_t tarnell_data_get_disk(TarnellData* data, int32_t id, TarnellDisk** out);
TARNELL_C_API int32_t tarnell_data_get_category(TarnellData* data, int32_t cat_id, char** out);
TARNELL_C_API int32_t tarnell_data_get_mime_type(const TarnellData* data, const char* file_name, char** out);
TARNELL_C_API int32_t tarnell_data_formated_bytes(const TarnellData* data, double bytes, char** out);

/* --- the disk list ---------------------------------------------------------- */

TARNELL_C_API int32_t tarnell_disklist_count(const TarnellDiskList* list, int32_t* out);
/* A new handle to the disk at index 0 to count - 1. */
TARNELL_C_API int32_t tarnell_disklist_item(const TarnellDiskList* list, int32_t index, TarnellDisk** out);
TARNELL_C_API void tarnell_disklist_release(TarnellDiskList* list);

/* --- disks ---------------------------------------------------------------------- */

TARNELL_C_API int32_t tarnell_disk_new(TarnellDisk** out);
TARNELL_C_API void tarnell_disk_release(TarnellDisk* disk);
/* The disk's folders, read anew on every call. */
TARNELL_C_API int32_t tarnell_disk_get_folders(TarnellDisk* disk, TarnellFolders** out);
TARNELL_C_API int32_t tarnell_disk_set_folders(TarnellDisk* disk, TarnellFolders* folders);
TARNELL_C_API int32_t tarnell_disk_get_id(const TarnellDisk* disk, int32_t* out);
TARNELL_C_API int32_t tarnell_disk_set_id(TarnellDisk* disk, int32_t value);
TARNELL_C_API int32_t tarnell_disk_get_serial_no(const TarnellDisk* disk, int32_t* out);
TARNELL_C_API int32_t tarnell_disk_set_serial_no(TarnellDisk* disk, int32_t value);
TARNELL_C_API int32_t tarnell_disk_get_title(const TarnellDisk* disk, char** out);
TARNELL_C_API int32_t tarnell_disk_set_title(TarnellDisk* disk, const char* value);
TARNELL_C_API int32_t tarnell_disk_get_added(const TarnellDisk* disk, double* out);
TARNELL_C_API int32_t tarnell_disk_set_added(TarnellDisk* disk, double value);
TARNELL_C_API int32_t tarnell_disk_get_description(const TarnellDisk* disk, char** out);
TARNELL_C_API int32_t tarnell_disk_set_description(TarnellDisk* disk, const char* value);
TARNELL_C_API int32_t tarnell_disk_get_disk_type(const TarnellDisk* disk, char** out);
TARNELL_C_API int32_t tarnell_disk_set_disk_type(TarnellDisk* disk, const char* value);
TARNELL_C_API int32_t tarnell_disk_get_number_of_items(const TarnellDisk* disk, int32_t* out);
TARNELL_C_API int32_t tarnell_disk_set_number_of_items(TarnellDisk* disk, int32_t value);
TARNELL_C_API int32_t tarnell_disk_get_total_size(const TarnellDisk* disk, double* out);
TARNELL_C_API int32_t tarnell_disk_set_total_size(TarnellDisk* disk, double value);
TARNELL_C_API int32_t tarnell_disk_get_cat_id(const TarnellDisk* disk, int32_t* out);
TARNELL_C_API int32_t tarnell_disk_set_cat_id(TarnellDisk* disk, int32_t value);
TARNELL_C_API int32_t tarnell_disk_get_loaner_id(const TarnellDisk* disk, int32_t* out);
TARNELL_C_API int32_t tarnell_disk_set_loaner_id(TarnellDisk* disk, int32_t value);
TARNELL_C_API int32_t tarnell_disk_get_loan_date(const TarnellDisk* disk, double* out);
TARNELL_C_API int32_t tarnell_disk_set_loan_date(TarnellDisk* disk, double value);
TARNELL_C_API int32_t tarnell_disk_get_return_date(const TarnellDisk* disk, double* out);
TARNELL_C_API int32_t tarnell_disk_set_return_date(TarnellDisk* disk, double value);
/* Never NULL: a disk without attachment has an empty one. */
TARNELL_C_API int32_t tarnell_disk_get_attachment(TarnellDisk* disk, TarnellAttachment** out);
/* NULL drops it (the next get makes a new, empty one). */
TARNELL_C_API int32_t tarnell_disk_set_attachment(TarnellDisk* disk, TarnellAttachment* attachment);
TARNELL_C_API int32_t tarnell_disk_get_is_audio_disc(const TarnellDisk* disk, int* out);
TARNELL_C_API int32_t tarnell_disk_set_is_audio_disc(TarnellDisk* disk, int value);
TARNELL_C_API int32_t tarnell_disk_get_category(const TarnellDisk* disk, char** out);
TARNELL_C_API int32_t tarnell_disk_set_category(TarnellDisk* disk, const char* value);

/* --- attachments -------------------------------------------------------------------- */

TARNELL_C_API int32_t tarnell_attachment_new(TarnellAttachment** out);
TARNELL_C_API void tarnell_attachment_release(TarnellAttachment* attachment);
/* The attached file's bytes (*out NULL and *size 0 when there are none; has_data may be NULL). */
TARNELL_C_API int32_t tarnell_attachment_get_data(TarnellAttachment* attachment, unsigned char** out, int64_t* size,
                                                  int* has_data);
TARNELL_C_API int32_t tarnell_attachment_get_file_name(const TarnellAttachment* attachment, char** out);
TARNELL_C_API int32_t tarnell_attachment_set_file_name(TarnellAttachment* attachment, const char* value);
TARNELL_C_API int32_t tarnell_attachment_get_mime_type(const TarnellAttachment* attachment, char** out);
TARNELL_C_API int32_t tarnell_attachment_set_mime_type(TarnellAttachment* attachment, const char* value);
TARNELL_C_API int32_t tarnell_attachment_get_serial_no(const TarnellAttachment* attachment, int32_t* out);
TARNELL_C_API int32_t tarnell_attachment_set_serial_no(TarnellAttachment* attachment, int32_t value);
/* The file's length in bytes, -1 when there is none. */
TARNELL_C_API int32_t tarnell_attachment_get_size(TarnellAttachment* attachment, int32_t* out);

/* --- folders ---------------------------------------------------------------------------- */

TARNELL_C_API int32_t tarnell_folders_new(TarnellFolders** out);
TARNELL_C_API void tarnell_folders_release(TarnellFolders* folders);
TARNELL_C_API int32_t tarnell_folders_add(TarnellFolders* folders, int32_t serial_no, const char* path, int32_t root_id,
                                          int32_t parent_id);
/* *out is NULL for an empty slot. */
TARNELL_C_API int32_t tarnell_folders_item(const TarnellFolders* folders, int32_t index, TarnellFolder** out);
TARNELL_C_API int32_t tarnell_folders_count(const TarnellFolders* folders, int32_t* out);
TARNELL_C_API int32_t tarnell_folders_clear(TarnellFolders* folders);

TARNELL_C_API int32_t tarnell_folder_new(TarnellFolder** out);
TARNELL_C_API void tarnell_folder_release(TarnellFolder* folder);
TARNELL_C_API int32_t tarnell_folder_get_path(const TarnellFolder* folder, char** out);
TARNELL_C_API int32_t tarnell_folder_set_path(TarnellFolder* folder, const char* value);
/* The folder's files, read anew on every call. */
TARNELL_C_API int32_t tarnell_folder_get_files(TarnellFolder* folder, TarnellFiles** out);
TARNELL_C_API int32_t tarnell_folder_get_parent_id(const TarnellFolder* folder, int32_t* out);
TARNELL_C_API int32_t tarnell_folder_set_parent_id(TarnellFolder* folder, int32_t value);
TARNELL_C_API int32_t tarnell_folder_get_root_id(const TarnellFolder* folder, int32_t* out);
TARNELL_C_API int32_t tarnell_folder_set_root_id(TarnellFolder* folder, int32_t value);
TARNELL_C_API int32_t tarnell_folder_get_serial_no(const TarnellFolder* folder, int32_t* out);
TARNELL_C_API int32_t tarnell_folder_set_serial_no(TarnellFolder* folder, int32_t value);

/* --- files --------------------------------------------------------------------------------- */

TARNELL_C_API int32_t tarnell_files_new(TarnellFiles** out);
TARNELL_C_API void tarnell_files_release(TarnellFiles* files);
TARNELL_C_API int32_t tarnell_files_add(TarnellFiles* files, const char* file_name, const char* path,
                                        const char* file_version, double size, double created_date,
                                        double modified_date, const char* note, const char* track_info,
                                        const char* keywords);
/* *out is NULL for an empty slot. */
TARNELL_C_API int32_t tarnell_files_item(const TarnellFiles* files, int32_t index, TarnellFile** out);
/* Puts a file (or NULL) into a slot; the count stays. */
TARNELL_C_API int32_t tarnell_files_set_item(TarnellFiles* files, int32_t index, TarnellFile* file);
TARNELL_C_API int32_t tarnell_files_count(const TarnellFiles* files, int32_t* out);
TARNELL_C_API int32_t tarnell_files_clear(TarnellFiles* files);

TARNELL_C_API int32_t tarnell_file_new(TarnellFile** out);
TARNELL_C_API void tarnell_file_release(TarnellFile* file);
TARNELL_C_API int32_t tarnell_file_get_file_name(const TarnellFile* file, char** out);
TARNELL_C_API int32_t tarnell_file_set_file_name(TarnellFile* file, const char* value);
TARNELL_C_API int32_t tarnell_file_get_path(const TarnellFile* file, char** out);
TARNELL_C_API int32_t tarnell_file_set_path(TarnellFile* file, const char* value);
TARNELL_C_API int32_t tarnell_file_get_file_version(const TarnellFile* file, char** out);
TARNELL_C_API int32_t tarnell_file_set_file_version(TarnellFile* file, const char* value);
TARNELL_C_API int32_t tarnell_file_get_size(const TarnellFile* file, double* out);
TARNELL_C_API int32_t tarnell_file_set_size(TarnellFile* file, double value);
TARNELL_C_API int32_t tarnell_file_get_created_date(const TarnellFile* file, double* out);
TARNELL_C_API int32_t tarnell_file_set_created_date(TarnellFile* file, double value);
TARNELL_C_API int32_t tarnell_file_get_modified_date(const TarnellFile* file, double* out);
TARNELL_C_API int32_t tarnell_file_set_modified_date(TarnellFile* file, double value);
TARNELL_C_API int32_t tarnell_file_get_note(const TarnellFile* file, char** out);
TARNELL_C_API int32_t tarnell_file_set_note(TarnellFile* file, const char* value);
TARNELL_C_API int32_t tarnell_file_get_track_info(const TarnellFile* file, char** out);
TARNELL_C_API int32_t tarnell_file_set_track_info(TarnellFile* file, const char* value);
TARNELL_C_API int32_t tarnell_file_get_keywords(const TarnellFile* file, char** out);
TARNELL_C_API int32_t tarnell_file_set_keywords(TarnellFile* file, const char* value);

#ifdef __cplusplus
}
#endif

#endif
