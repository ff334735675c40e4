// Writes the empty-catalogue template "ndb.dat" that every new catalogue is
// copied from. Run by the build; the template lands beside the program.
//   make_ndb <output path>

#include "app/catalogue/schema.h"
#include "platform/core/error.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ndb <output path>\n");
        return 2;
    }
    try {
        tarnell::catalogue::schema::writeTemplate(QString::fromLocal8Bit(argv[1]));
    } catch (const tarnell::Error& e) {
        std::fprintf(stderr, "make_ndb: %s (%d)\n", e.what(), int(e.number()));
        return 1;
    }
    return 0;
}
