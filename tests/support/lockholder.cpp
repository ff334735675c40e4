// A program that holds a database for a moment, as another program does while
// it commits: it takes the exclusive lock, says "ready", keeps the lock for the
// milliseconds given, then commits and ends.
//
// lockholder <database> <milliseconds>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    ::usleep(useconds_t(std::atoi(argv[2])) * 1000);
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}
