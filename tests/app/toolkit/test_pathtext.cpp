/*
 * Checks how extensions, file names, folders and roots are cut out of path text, and how the
 * folders supplied by the toolkit end. The paths in the tables are mere text and need not exist.
 * Windows paths and those of this system go through the same functions, so both separators are
 * tried.
 */
#include "app/toolkit/qltmodule.h"

#include <gtest/gtest.h>

using namespace QLTModule;

namespace {
QString s(const char* t) { return QString::fromUtf8(t); }
} // namespace

TEST(PathText, GetExtension)
{
    // A separator with no dot after it means no extension, and the result is then empty even when
    // the dot is asked for. A path that ends in a dot gives "." instead.
    struct Case {
        const char* path;
        const char* withDot;
        const char* withoutDot;
    } cases[] = {
        {"C:\\my.folder\\readme", "", ""},       // the dot lies in a folder name
        {"readme", ".readme", "readme"},         // no dot and no separator: the whole text
        {".bashrc", ".bashrc", "bashrc"},        // the text after the leading dot
        {"name.", ".", ""},                      // ends in a dot
        {"", ".", ""},                           // empty path
        {"C:\\dir\\Song.MP3", ".MP3", "MP3"},    // case kept
        {"\\a.b\\c.tar.gz", ".gz", "gz"},
        {"/home/u/my.folder/readme", "", ""},    // this system's separator
        {"/home/u/cat.kvr", ".kvr", "kvr"},
        {"dir\\noext", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetExtension(s(c.path), true), s(c.withDot)) << c.path;
        EXPECT_EQ(GetExtension(s(c.path), false), s(c.withoutDot)) << c.path;
    }
}

TEST(PathText, NamesFoldersAndRoots)
{
    // The cut falls after the last "\" if there is one, otherwise after the last "/". When nothing
    // follows the separator, the file name is the whole text; when there is no separator, the
    // folder is the whole text too.
    struct Case {
        const char* path;
        const char* fileName;
        const char* folder;
        const char* root;
    } cases[] = {
        {"C:\\dir\\file.txt", "file.txt", "C:\\dir\\", "C:\\"},
        {"C:\\dir\\", "C:\\dir\\", "C:\\dir\\", "C:\\"},   // ends in a separator: whole text
        {"dir/file.txt", "file.txt", "dir/", ""},           // "/" when there is no "\"
        {"file.txt", "file.txt", "file.txt", ""},           // a bare name
        {"\\music\\a/b.mp3", "a/b.mp3", "\\music\\", "\\"}, // "\" wins over "/"
        {"/home/u/cat.kvr", "cat.kvr", "/home/u/", "/"},
        {"dir/", "dir/", "dir/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileName(s(c.path)), s(c.fileName)) << c.path;
        EXPECT_EQ(GetFolderPart(s(c.path)), s(c.folder)) << c.path;
        EXPECT_EQ(GetFolderPartSafe(s(c.path)), s(c.folder)) << c.path;
    }
    EXPECT_EQ(GetRootPath(s("C:\\dir\\file.txt")), s("C:\\"));
    EXPECT_EQ(GetRootPath(s("file.txt")), QString());
    EXPECT_EQ(GetRootPath(s("/home/u/x")), s("/"));
}

TEST(PathText, RemoveExtensionAndStripNull)
{
    // Everything from the last dot on is removed, even if that takes a separator and the file name
    // with it. Text without a dot gives an empty result, not the text itself.
    EXPECT_EQ(RemoveExtension(s("C:\\ver.2\\readme")), s("C:\\ver")) << "the last dot, wherever it lies";
    EXPECT_EQ(RemoveExtension(s("readme")), QString());
    EXPECT_EQ(RemoveExtension(s("song.mp3")), s("song"));
    // The null character is joined on as a QChar because s() reads a C string, which would end
    // there.
    EXPECT_EQ(StripNull(QStringLiteral("abc") + QChar(0) + QStringLiteral("def")), s("abc"));
    EXPECT_EQ(StripNull(s("abc")), s("abc"));
}

TEST(PathText, FoldersEndInASeparator)
{
    // A file name can be appended to these folders directly; the next check rules out a doubled
    // separator.
    EXPECT_TRUE(AppPath().endsWith(QLatin1Char('/')));
    EXPECT_FALSE(AppPath().endsWith(QLatin1String("//")));
    EXPECT_TRUE(GetTempFolder().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(UserDataPath().endsWith(QLatin1String("/Tarnell/")));
}
