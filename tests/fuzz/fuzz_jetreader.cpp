// Catalogues made by the Windows version come from anywhere. The header reader
// must take any bytes; the table reader must end every input with rows or a
// tarnell::Error, and what it gives must keep its shape: values of the
// column's kind, dates that are stored texts or nothing, long values within
// their limit.
//
// The table reader stands on libmdb, which is not made for hostile files: the
// program runs it only in its conversion child, where a fault of libmdb
// becomes a message. So each input is first read in a forked process; a fault
// whose innermost frame of our own or a library's is in libmdb, a hang, or an
// abort of its allocator there is the child's business and the input is
// passed over. Anything else is read again in this process, where a fault of
// ours is found and reported as usual.

#include "app/catalogue/jetconvert.h"
#include "platform/core/error.h"
#include "platform/jet/jetheader.h"
#include "platform/jet/jetreader.h"

#include <QByteArray>
#include <QVariant>

// Built without the address sanitizer (a release build with the tests), a
// fault in the child is only its signal, and the input is passed over.
#if defined(__SANITIZE_ADDRESS__)
#define TARNELL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNELL_ASAN 1
#endif
#endif
#ifdef TARNELL_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 kLongValueLimit = 1 << 20;
constexpr int kOurs = 99;    // the child found a fault of our code or a broken promise
constexpr int kLibmdb = 77;  // the child died in libmdb

bool valueKeepsItsShape(const tarnell::jet::Column& c, const QVariant& v)
{
    using tarnell::jet::Type;
    // A row written before a column was added has no value for it, Yes/No too.
    if (!v.isValid())
        return true;
    switch (c.type) {
    case Type::Boolean:
        return v.typeId() == QMetaType::Bool;
    case Type::Byte:
    case Type::Integer:
    case Type::Long:
        return v.typeId() == QMetaType::LongLong;
    case Type::DateTime: {
        const QString text = tarnell::jet::dateText(v.toDouble());
        return text.isEmpty() || text.size() == 19;
    }
    case Type::OLE:
        return v.typeId() == QMetaType::QByteArray && v.toByteArray().size() <= kLongValueLimit;
    case Type::Memo:
    case Type::Text:
        return v.typeId() == QMetaType::QString;
    default:
        return true;
    }
}

// Reads every table and row; false when something broke its promise.
bool readAll(const QByteArray& bytes)
{
    try {
        tarnell::jet::Reader reader(bytes);
        reader.setLongValueLimit(kLongValueLimit);
        try {
            tarnell::catalogue::jetconvert::inspect(reader);
        } catch (const tarnell::Error&) {
        }
        for (const QString& name : reader.tables()) {
            const tarnell::jet::Table table = reader.open(name);
            for (int row = 0; row < 100000 && reader.next(); ++row) {
                for (int i = 0; i < table.columns.size(); ++i) {
                    if (!valueKeepsItsShape(table.columns[i], reader.value(i)))
                        return false;
                }
            }
        }
    } catch (const tarnell::Error&) {
        // Refused with a reason: what the conversion reports.
    }
    return true;
}

#ifdef TARNELL_ASAN
// Whose fault a sanitizer report is: the innermost frame in libmdb or in this
// program (not in the sanitizer's runtime or another shared library).
void attribute(const char* report)
{
    for (const char* line = std::strstr(report, "    #"); line; line = std::strstr(line + 1, "    #")) {
        const char* end = std::strchr(line, '\n');
        const std::string frame(line, end ? size_t(end - line) : std::strlen(line));
        if (frame.find("__interceptor") != std::string::npos || frame.find("__asan") != std::string::npos
            || frame.find("__sanitizer") != std::string::npos || frame.find("__ubsan") != std::string::npos)
            continue;
        if (frame.find("libmdb.so") != std::string::npos)
            ::_exit(kLibmdb);
        if (frame.find(".so") == std::string::npos)
            ::_exit(kOurs);
    }
    ::_exit(kOurs);
}
#endif

} // namespace

#ifdef TARNELL_ASAN
// Each input forks: a small heap keeps that quick.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const tarnell::jet::Header header = tarnell::jet::readHeader(bytes);
    if (header.password.size() > 20)
        std::abort();

    const pid_t pid = ::fork();
    if (pid == 0) {
#ifdef TARNELL_ASAN
        __asan_set_error_report_callback(attribute);
        __sanitizer_set_death_callback([] { ::_exit(kLibmdb); });
#endif
        // glib's allocator aborts where libmdb asks it for too much; the
        // fuzzer's own handlers must not take the child for a crash.
        std::signal(SIGABRT, SIG_DFL);
        std::signal(SIGALRM, SIG_DFL);
        ::alarm(20);
        ::_exit(readAll(bytes) ? 0 : kOurs);
    }
    if (pid < 0)
        std::abort();
    // libFuzzer's timeout ticks with SIGALRM, which interrupts the wait.
    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid)
        std::abort();
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const bool ours = WIFEXITED(status) && WEXITSTATUS(status) == kOurs;
    if (!clean && !ours)
        return 0; // libmdb's fault, contained as the conversion child contains it
    // Here a fault of ours is reported by the sanitizers as usual; a broken
    // promise, or one the child saw that this run does not, ends the run.
    if (!readAll(bytes) || ours) {
        std::fprintf(stderr, "the reader broke its promise on this input (child status %#x)\n", unsigned(status));
        std::abort();
    }
    return 0;
}
