/*
 * Registers a SQLite file layer that passes database files and their journals straight to the
 * default layer and encrypts temporary files on the way to disk. Opening a temporary file lays out
 * one block of memory as a SealedFile followed by the lower layer's own file, and gives it a fresh
 * key and nonce. Reads and writes then pass through crypt, which derives its key stream from the
 * byte offset, so pages can be touched in any order. Other file and layer calls are forwarded,
 * with the lower layer looked up again at each layer call.
 */
#include "platform/db/sealedtemp.h"

#include <sqlite3.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <sys/random.h>

namespace tarnell::db::sealedtemp {

namespace {

// One of these bits is enough to have a file encrypted; the engine passes exactly one file kind in
// an open's flags.
constexpr int kTemporary = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB
    | SQLITE_OPEN_SUBJOURNAL;

// A temporary file: the engine's own file right behind this record, and the
// cipher that every byte passes through at its offset.
struct SealedFile {
    // Must stay the first member: the engine holds only a sqlite3_file pointer, and sealed() casts
    // it back to the whole record.
    sqlite3_file base;
    sqlite3_file* real;
    EVP_CIPHER_CTX* cipher;
    // Fills the upper half of the 16-byte counter block; the block number takes the other half.
    unsigned char nonce[8];
    unsigned char* scratch; // a write's encrypted copy
    int scratchSize;
};
// The lower layer's file starts right after the record, so a size that is a multiple of 8 keeps
// that file aligned for pointers and 64-bit fields.
static_assert(sizeof(SealedFile) % 8 == 0);

// Room for the engine's own file behind a sealed one, and for a layer that
// stands below this one as the default (a test's, say).
constexpr int kRoomBelow = 256;

// The default file layer as it is now: the engine's own, or one put below the
// engine since (as tests do); never this one.
sqlite3_vfs* realVfs(sqlite3_vfs* vfs)
{
    // A null name asks for the current default layer. The one remembered at registration is the
    // fallback, and the comparison with vfs prevents endless recursion should this layer become
    // the default.
    sqlite3_vfs* current = sqlite3_vfs_find(nullptr);
    return current && current != vfs ? current : static_cast<sqlite3_vfs*>(vfs->pAppData);
}
SealedFile* sealed(sqlite3_file* f) { return reinterpret_cast<SealedFile*>(f); }

// XORs n bytes with the key stream from the offset on (encrypts and decrypts alike).
bool crypt(SealedFile* f, unsigned char* out, const unsigned char* in, int n, sqlite3_int64 offset)
{
    unsigned char iv[16];
    std::memcpy(iv, f->nonce, 8);
    // Counter mode numbers the key stream in 16-byte blocks, written big-endian into iv[8] to
    // iv[15]. Offset 100 lies in block 6, 4 bytes in.
    auto block = static_cast<unsigned long long>(offset) / 16;
    for (int i = 15; i >= 8; --i, block >>= 8)
        iv[i] = static_cast<unsigned char>(block & 0xff);
    int done = 0;
    // Null cipher and key keep those set at open; only the counter is moved.
    if (EVP_EncryptInit_ex(f->cipher, nullptr, nullptr, nullptr, iv) != 1)
        return false;
    // An offset inside a block needs the stream advanced first: for offset 100, 4 zero bytes are
    // encrypted into junk so that the next output byte matches offset 100.
    if (const int skip = int(offset % 16)) {
        unsigned char zeros[16] = {}, junk[16];
        if (EVP_EncryptUpdate(f->cipher, junk, &done, zeros, skip) != 1)
            return false;
    }
    return n == 0 || EVP_EncryptUpdate(f->cipher, out, &done, in, n) == 1;
}

int sealedClose(sqlite3_file* file)
{
    SealedFile* f = sealed(file);
    // Null methods mean that the lower file was not opened, so there is nothing to close there.
    const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    EVP_CIPHER_CTX_free(f->cipher);
    sqlite3_free(f->scratch);
    f->cipher = nullptr;
    f->scratch = nullptr;
    return rc;
}

int sealedRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    SealedFile* f = sealed(file);
    const int rc = f->real->pMethods->xRead(f->real, buffer, amount, offset);
    int got = amount;
    if (rc == SQLITE_IOERR_SHORT_READ) {
        // The engine filled the rest with zeros, which stay zeros.
        sqlite3_int64 size = 0;
        if (f->real->pMethods->xFileSize(f->real, &size) != SQLITE_OK)
            return SQLITE_IOERR_READ;
        // Only bytes really in the file are decrypted, since running the zero fill through the
        // cipher would turn it into noise. With 4096 bytes asked at 8192 in a file of 8692, got is
        // 500; a read starting past the end gives 0.
        got = int(std::clamp<sqlite3_int64>(size - offset, 0, amount));
    } else if (rc != SQLITE_OK) {
        return rc;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Decrypts in place and hands a short read's code on, because the engine must still learn that
    // the file ended early.
    return crypt(f, bytes, bytes, got, offset) ? rc : SQLITE_IOERR_READ;
}

int sealedWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    SealedFile* f = sealed(file);
    if (amount > f->scratchSize) {
        // The caller's buffer is const and still the engine's, so encryption needs a copy. The
        // copy's buffer only grows and is reused until close; if growing fails, the old one stays
        // valid and owned by the file.
        auto* grown = static_cast<unsigned char*>(sqlite3_realloc(f->scratch, amount));
        if (!grown)
            return SQLITE_IOERR_NOMEM;
        f->scratch = grown;
        f->scratchSize = amount;
    }
    if (!crypt(f, f->scratch, static_cast<const unsigned char*>(buffer), amount, offset))
        return SQLITE_IOERR_WRITE;
    return f->real->pMethods->xWrite(f->real, f->scratch, amount, offset);
}

// Ciphertext is as long as its plaintext, so sizes and offsets pass through unchanged here and in
// sealedFileSize.
int sealedTruncate(sqlite3_file* f, sqlite3_int64 size) { return sealed(f)->real->pMethods->xTruncate(sealed(f)->real, size); }
int sealedSync(sqlite3_file* f, int flags) { return sealed(f)->real->pMethods->xSync(sealed(f)->real, flags); }
int sealedFileSize(sqlite3_file* f, sqlite3_int64* size) { return sealed(f)->real->pMethods->xFileSize(sealed(f)->real, size); }
int sealedLock(sqlite3_file* f, int lock) { return sealed(f)->real->pMethods->xLock(sealed(f)->real, lock); }
int sealedUnlock(sqlite3_file* f, int lock) { return sealed(f)->real->pMethods->xUnlock(sealed(f)->real, lock); }
int sealedCheckReservedLock(sqlite3_file* f, int* out)
{
    return sealed(f)->real->pMethods->xCheckReservedLock(sealed(f)->real, out);
}
int sealedFileControl(sqlite3_file* f, int op, void* arg)
{
    return sealed(f)->real->pMethods->xFileControl(sealed(f)->real, op, arg);
}
int sealedSectorSize(sqlite3_file* f) { return sealed(f)->real->pMethods->xSectorSize(sealed(f)->real); }
int sealedDeviceCharacteristics(sqlite3_file* f)
{
    return sealed(f)->real->pMethods->xDeviceCharacteristics(sealed(f)->real);
}

// Version 1: no shared memory and no memory-mapped reads, which would pass the
// cipher by.
const sqlite3_io_methods kSealedMethods = {
    1,
    sealedClose,
    sealedRead,
    sealedWrite,
    sealedTruncate,
    sealedSync,
    sealedFileSize,
    sealedLock,
    sealedUnlock,
    sealedCheckReservedLock,
    sealedFileControl,
    sealedSectorSize,
    sealedDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

bool randomBytes(unsigned char* out, size_t n)
{
    while (n > 0) {
        // getrandom may deliver fewer bytes than asked, hence the loop.
        const ssize_t got = ::getrandom(out, n, 0);
        if (got < 0)
            return false;
        out += got;
        n -= size_t(got);
    }
    return true;
}

int sealedOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_vfs* real = realVfs(vfs);
    // The engine allocates vfs->szOsFile bytes, fixed at registration, while the default layer may
    // have changed since. One whose file no longer fits behind the record is refused before
    // anything is written there.
    if (int(sizeof(SealedFile)) + real->szOsFile > vfs->szOsFile)
        return SQLITE_CANTOPEN;
    // The database, its journal and its log: the engine's own file, in place.
    if ((flags & kTemporary) == 0)
        return real->xOpen(real, name, file, flags, outFlags);

    SealedFile* f = sealed(file);
    // Clears base.pMethods too, so that on each failure below the engine sees a file that needs no
    // xClose.
    std::memset(f, 0, sizeof(SealedFile));
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    std::memset(f->real, 0, size_t(real->szOsFile));
    unsigned char key[32];
    if (!randomBytes(key, sizeof key) || !randomBytes(f->nonce, sizeof f->nonce))
        return SQLITE_CANTOPEN;
    f->cipher = EVP_CIPHER_CTX_new();
    const bool keyed = f->cipher && EVP_EncryptInit_ex(f->cipher, EVP_aes_256_ctr(), nullptr, key, nullptr) == 1;
    // The context now holds its own key schedule, so the stack copy is wiped whether or not keying
    // worked.
    OPENSSL_cleanse(key, sizeof key);
    if (!keyed) {
        EVP_CIPHER_CTX_free(f->cipher);
        f->cipher = nullptr;
        return SQLITE_CANTOPEN;
    }
    const int rc = real->xOpen(real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        EVP_CIPHER_CTX_free(f->cipher);
        f->cipher = nullptr;
        return rc; // base.pMethods stays unset: the engine closes nothing
    }
    // Set last, once cipher and lower file are both ready; from here on the engine calls
    // sealedClose, which releases them.
    f->base.pMethods = &kSealedMethods;
    return SQLITE_OK;
}

int sealedDelete(sqlite3_vfs* v, const char* name, int syncDir) { return realVfs(v)->xDelete(realVfs(v), name, syncDir); }
int sealedAccess(sqlite3_vfs* v, const char* name, int flags, int* out)
{
    return realVfs(v)->xAccess(realVfs(v), name, flags, out);
}
int sealedFullPathname(sqlite3_vfs* v, const char* name, int size, char* out)
{
    return realVfs(v)->xFullPathname(realVfs(v), name, size, out);
}
void* sealedDlOpen(sqlite3_vfs* v, const char* name) { return realVfs(v)->xDlOpen(realVfs(v), name); }
void sealedDlError(sqlite3_vfs* v, int size, char* out) { realVfs(v)->xDlError(realVfs(v), size, out); }
void (*sealedDlSym(sqlite3_vfs* v, void* handle, const char* symbol))(void)
{
    return realVfs(v)->xDlSym(realVfs(v), handle, symbol);
}
void sealedDlClose(sqlite3_vfs* v, void* handle) { realVfs(v)->xDlClose(realVfs(v), handle); }
int sealedRandomness(sqlite3_vfs* v, int size, char* out) { return realVfs(v)->xRandomness(realVfs(v), size, out); }
int sealedSleep(sqlite3_vfs* v, int micros) { return realVfs(v)->xSleep(realVfs(v), micros); }
int sealedCurrentTime(sqlite3_vfs* v, double* out) { return realVfs(v)->xCurrentTime(realVfs(v), out); }
int sealedGetLastError(sqlite3_vfs* v, int size, char* out)
{
    return realVfs(v)->xGetLastError ? realVfs(v)->xGetLastError(realVfs(v), size, out) : 0;
}
int sealedCurrentTimeInt64(sqlite3_vfs* v, sqlite3_int64* out)
{
    return realVfs(v)->xCurrentTimeInt64(realVfs(v), out);
}

} // namespace

const char* vfsName()
{
    static const char* const name = [] {
        // The engine keeps a pointer to this record rather than a copy, so it must be static. The
        // initializer of a static local runs once, even when threads race to it.
        static sqlite3_vfs vfs{};
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        vfs.iVersion = 2;
        vfs.szOsFile = int(sizeof(SealedFile)) + real->szOsFile + kRoomBelow;
        vfs.mxPathname = real->mxPathname;
        vfs.zName = "tarnell-sealedtemp";
        vfs.pAppData = real;
        vfs.xOpen = sealedOpen;
        vfs.xDelete = sealedDelete;
        vfs.xAccess = sealedAccess;
        vfs.xFullPathname = sealedFullPathname;
        vfs.xDlOpen = sealedDlOpen;
        vfs.xDlError = sealedDlError;
        vfs.xDlSym = sealedDlSym;
        vfs.xDlClose = sealedDlClose;
        vfs.xRandomness = sealedRandomness;
        vfs.xSleep = sealedSleep;
        vfs.xCurrentTime = sealedCurrentTime;
        vfs.xGetLastError = sealedGetLastError;
        vfs.xCurrentTimeInt64 = sealedCurrentTimeInt64;
        // Zero registers the layer without making it the default: only connections that ask for it
        // by name use it.
        sqlite3_vfs_register(&vfs, 0);
        return vfs.zName;
    }();
    return name;
}

} // namespace tarnell::db::sealedtemp
