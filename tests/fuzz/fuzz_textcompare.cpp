// JET_NOCASE and LIKE read texts in normalization form C, folded, without building
// them. For any two byte strings (the first byte says where the second one
// starts): JET_NOCASE orders them as the slow way does (each decoded, normalized
// by Qt and folded, tests/platform/db/textreference.h), both ways round, and
// LIKE with the second as the pattern, or as the word of "%word%", "word%" and
// "%word", finds what the slow way finds.

#include "platform/db/database.h"
#include "platform/db/jetfunctions.h"
#include "tests/platform/db/textreference.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

struct Engine {
    QTemporaryDir dir;
    tarnell::db::Connection c;
    tarnell::db::Statement like;
    Engine()
    {
        c.create(dir.filePath(QStringLiteral("fuzz.kvr")));
        c.close();
        c.open(dir.filePath(QStringLiteral("fuzz.kvr")), tarnell::db::Access::UserQueries); // LIKE as like()
        like = c.prepare(QStringLiteral("SELECT CAST(?1 AS TEXT) LIKE CAST(?2 AS TEXT)"));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Engine engine;
    if (size == 0 || size > 512)
        return 0;
    const size_t split = 1 + data[0] % size;
    const QByteArray a(reinterpret_cast<const char*>(data + 1), qsizetype(split - 1));
    const QByteArray b(reinterpret_cast<const char*>(data + split), qsizetype(size - split));

    const QString ta = textreference::decode(a), tb = textreference::decode(b);
    const int expected = textreference::compare(ta, tb);
    if (tarnell::db::jet::compareNoCaseUtf8(a.constData(), int(a.size()), b.constData(), int(b.size())) != expected
        || tarnell::db::jet::compareNoCaseUtf8(b.constData(), int(b.size()), a.constData(), int(a.size())) != -expected
        || tarnell::db::jet::compareNoCase(ta, tb) != expected)
        std::abort();

    // The second as the pattern, and as the word of each plain shape.
    const std::u32string value = textreference::folded(ta);
    for (const QByteArray& pattern : {b, "%" + b + "%", b + "%", "%" + b}) {
        engine.like.reset();
        engine.like.bind(1, a).bind(2, pattern);
        if (!engine.like.step())
            std::abort();
        if ((engine.like.integer(0) == 1) != textreference::like(value, textreference::folded(textreference::decode(pattern))))
            std::abort();
    }
    return 0;
}
