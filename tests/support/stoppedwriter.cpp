// A program that stops in the middle of writing a database, as one that
// crashes does: it begins a transaction, runs the statement given (enough of
// it to push changed pages into the file through its journal), says "ready"
// and waits until it is killed.
//
// stoppedwriter <database> <statement> [key]

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    if (argc > 3 && argv[3][0] != '\0' && sqlite3_key(db, argv[3], int(std::strlen(argv[3]))) != SQLITE_OK)
        return 1;
    // A small cache spills the changed pages into the file before the end.
    for (const char* sql : {"PRAGMA cache_size = 10", "BEGIN IMMEDIATE", static_cast<const char*>(argv[2])}) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return 1;
        }
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
