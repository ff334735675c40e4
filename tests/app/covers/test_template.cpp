// The template language: commands, delimiters, conversions, flags, jumps,
// labels, conditional lines, extents, and the exact error texts with line and
// column.

#include "app/covers/coverfolders.h"
#include "app/covers/covertemplate.h"
#include "tests/app/covers/coverstest.h"

#include <gtest/gtest.h>

using namespace coverstest;
using namespace modCover;

namespace {

// Gives each test its own temporary directory with a user and a program covers folder. load()
// writes a template file, sets the global disk and reads the template. The result lands in the
// globals CoverElements and LastCoverElement, which only() and texts() look at, so check them
// before the next load replaces them.
class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folders = std::make_unique<Covers::ScopedCoverFolders>(QStringList{dir.filePath(QStringLiteral("user")),
                                                                         dir.filePath(QStringLiteral("program"))});
        QDir().mkpath(dir.filePath(QStringLiteral("user")));
        QDir().mkpath(dir.filePath(QStringLiteral("program")));
    }
    // The disk is a global that outlives the fixture. Resetting it here also covers tests that an
    // ASSERT ends early.
    void TearDown() override { CoverDataObject.reset(); }

    QString path(const QString& text)
    {
        // The counter gives t1.ctp, t2.ctp and so on, so a test that loads several templates never
        // writes over an earlier one.
        return writeFile(dir.filePath(QStringLiteral("t%1.ctp").arg(++count)), text.toUtf8());
    }
    // Reads the template for the disk; the message, "" on success.
    QString load(const QString& text, std::shared_ptr<TarnellDataObjects::_kvrDataObject> o = disk())
    {
        // The disk has to be in place before the read, because LoadTemplate replaces placeholders
        // such as %title% from this global while it reads.
        CoverDataObject = std::move(o);
        double x = 0, y = 0;
        // With false the template is read for real, not for measuring. The extents in x and y are
        // dropped; tests that need them call LoadTemplate or GetTemplateSize themselves.
        return LoadTemplate(path(text), false, x, y);
    }
    const CoverElement& only()
    {
        // LastCoverElement is the index of the last element and not a count: 0 means one element
        // and -1 means none.
        EXPECT_EQ(LastCoverElement, 0);
        return CoverElements.at(0);
    }
    // The texts of the elements read, in order.
    QStringList texts()
    {
        QStringList out;
        // The index is signed so that a LastCoverElement of -1 ends the loop at once and gives an
        // empty list.
        for (qint32 i = 0; i <= LastCoverElement; ++i)
            out << CoverElements[size_t(i)].TextText;
        return out;
    }

    // Keep this above folders: members are destroyed in reverse order, so the folder override goes
    // away before the directory it points into is deleted.
    QTemporaryDir dir;
    std::unique_ptr<Covers::ScopedCoverFolders> folders;
    int count = 0;
};

// Builds the whole message a failed read returns, so tests compare it character by character. For
// "Type mismatch", 13, 1, 9 and "abc" it holds "(Type mismatch. CODE 13)", "line:1 column:9" and
// the quoted abc.
QString scriptError(const char* description, int code, int line, int column, const QString& near)
{
    return QStringLiteral("Script error:\r\n(%1. CODE %2)\r\n\r\nError occured on line:%3 column:%4\r\nNear the text \"%5\"")
        .arg(QString::fromLatin1(description))
        .arg(code)
        .arg(line)
        .arg(column)
        .arg(near);
}

} // namespace

TEST_F(TemplateTest, EmptyAndCommentOnlyTemplatesDrawNothing)
{
    // The third text has a line that is no command and a label no jump asks for; both are passed
    // over without an error.
    for (const char* text : {"", "# a comment\r\n   # indented comment\r\n\r\n", "nothing here\r\n:label;\r\n"}) {
        // The extents start away from 0, so a read that cleared or changed them would show.
        double x = 5, y = 6;
        CoverDataObject = disk();
        EXPECT_EQ(LoadTemplate(path(QString::fromLatin1(text)), false, x, y), QString()) << text;
        EXPECT_EQ(LastCoverElement, -1);
        EXPECT_EQ(x, 5);
        EXPECT_EQ(y, 6);
    }
}

TEST_F(TemplateTest, ElementFieldsAreConverted)
{
    // The lines end in CR LF, LF and a lone CR on purpose, and all must split the same way. In the
    // text line the last value keeps its comma, %title% becomes the disk's title, and what follows
    // the ";" is dropped.
    ASSERT_EQ(load(QStringLiteral("line:1,2,3.5,4,3,FF0000,2;\r\n"
                                  "box:10,11,20,21,2,#00FF00,0000FF,6;\r\n"
                                  "text:5,6,102030,90,Arial,12,true,0,Hello, %title%; ignored\r\n"
                                  "textrect:1,2,30,40,FFFFFF,DT_CENTER or dt_wordbreak, Times New Roman ,9,FALSE,2,R&B;\n"
                                  "picture:1,2,30.5,20.5,1,logo.jpg;\r")),
              QString());
    ASSERT_EQ(LastCoverElement, 4);
    const CoverElement& l = CoverElements[0];
    EXPECT_EQ(l.Kind, CoverElement::Line);
    EXPECT_EQ(std::make_tuple(l.LineX1, l.LineY1, l.LineX2, l.LineY2), std::make_tuple(1.0, 2.0, 3.5, 4.0));
    // Colours are written red first but stored with red in the low byte: FF0000 gives 255, and
    // further down 00FF00 gives 255 * 256 = 65280 and 0000FF gives 255 * 65536 = 16711680.
    EXPECT_EQ(std::make_tuple(l.LineWidth, l.LineColor, l.LineStyle), std::make_tuple(3, 255, 2));
    const CoverElement& b = CoverElements[1];
    EXPECT_EQ(b.Kind, CoverElement::Box);
    EXPECT_EQ(std::make_tuple(b.BoxX1, b.BoxY1, b.BoxX2, b.BoxY2), std::make_tuple(10.0, 11.0, 20.0, 21.0));
    EXPECT_EQ(std::make_tuple(b.BoxWidth, b.BoxColor, b.BoxFillColor, b.BoxStyle), std::make_tuple(2, 65280, 16711680, 6));
    const CoverElement& t = CoverElements[2];
    EXPECT_EQ(t.Kind, CoverElement::Text);
    EXPECT_EQ(std::make_tuple(t.TextX, t.TextY, t.TextAngle), std::make_tuple(5.0, 6.0, 90.0));
    EXPECT_EQ(t.TextColor, 0x10 + 0x20 * 256 + 0x30 * 65536);
    EXPECT_EQ(t.TextFont, QStringLiteral("Arial"));
    EXPECT_EQ(t.TextSize, 12);
    EXPECT_TRUE(t.TextBold);
    EXPECT_FALSE(t.TextItalic);
    EXPECT_EQ(t.TextText, QStringLiteral("Hello, Holiday 2003"));
    const CoverElement& r = CoverElements[3];
    EXPECT_EQ(r.Kind, CoverElement::TextRect);
    // Flag names are found in either case and with a word such as "or" between them: 1 | 16 = 17.
    EXPECT_EQ(r.RectFlags, DT_CENTER | DT_WORDBREAK);
    EXPECT_EQ(r.RectFont, QStringLiteral(" Times New Roman ")); // as written
    EXPECT_EQ(r.RectColor, 0xFFFFFF);
    EXPECT_FALSE(r.RectBold);
    // The template has 2 here; a yes/no value counts as true for numbers other than 0, not just
    // for 1.
    EXPECT_TRUE(r.RectItalic);
    EXPECT_EQ(r.RectText, QStringLiteral("R&B"));
    const CoverElement& p = CoverElements[4];
    EXPECT_EQ(p.Kind, CoverElement::Picture);
    EXPECT_EQ(std::make_tuple(p.PictureX, p.PictureY, p.PictureWidth, p.PictureHeight),
              std::make_tuple(1.0, 2.0, 30.5, 20.5));
    EXPECT_TRUE(p.PictureFit);
    EXPECT_EQ(p.PictureSource, QStringLiteral("logo.jpg"));
    // The name was written out in the template. It turns true when a placeholder helped to make
    // the name, as ConditionalChainsReadTheChosenPartAgain checks.
    EXPECT_FALSE(p.PictureSourceFromData);
}

TEST_F(TemplateTest, KeywordsAndDelimiters)
{
    const struct {
        const char* line;
        qint32 elements; // -1: the line is ignored
    } cases[] = {
        {"LINE:0,0,10,10,1,000000,0;", 0},
        {"Text:0,0,000000,0,Arial,10,0,0,x;", 0},
        {" line:0,0,10,10,1,000000,0;", -1},
        {"line :0,0,10,10,1,000000,0;", -1},
        {"lines:0,0,10,10,1,000000,0;", -1},
        {"circle:0,0,10;", -1},
        {"\tline:0,0,10,10,1,000000,0;", -1},
    };
    // A command must start in the first column and be followed directly by its ":". Case does not
    // matter, but a leading blank or tab, a blank before the colon or an extra letter makes the
    // line plain text, which is skipped silently.
    for (const auto& c : cases) {
        EXPECT_EQ(load(QString::fromLatin1(c.line)), QString()) << c.line;
        EXPECT_EQ(LastCoverElement, c.elements) << c.line;
    }
    // The first ";" ends the last value, while commas inside that value belong to it.
    EXPECT_EQ(load(QStringLiteral("text:0,0,000000,0,Arial,10,0,0,Hello, world;and more;")), QString());
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Hello, world")});
    EXPECT_EQ(load(QStringLiteral("text:0,0,000000,0,Arial,10,0,0,;")), QString());
    // An empty text still makes an element, so the list has one empty entry and is not itself
    // empty.
    EXPECT_EQ(texts(), QStringList{QString()});
}

TEST_F(TemplateTest, DecimalAndWholeValuesUnderBothMarks)
{
    // Only the last value of a line can hold a ",": decimal values are written
    // with "." and read under either mark; "," counts as one too where it can stand.
    for (const QLocale& locale : {english(), german(), QLocale(QStringLiteral("ar_EG")), QLocale(QStringLiteral("fa_IR")),
                                  QLocale(QStringLiteral("zh_CN"))}) {
        // Set anew in each round, so the number format of one locale does not leak into the next.
        LocaleScope l(locale);
        SCOPED_TRACE(locale.name().toStdString());
        for (const char* x : {"12.5", " 12.5 "}) {
            ASSERT_EQ(load(QStringLiteral("line:%1,0,0,0,1,000000,0;").arg(QLatin1String(x))), QString()) << x;
            EXPECT_EQ(only().LineX1, 12.5) << x;
        }
        // The chosen part is read a second time as a line of its own, so 1.5 has to come through
        // both passes unchanged under each locale.
        ASSERT_EQ(load(QStringLiteral("if_field_exist:{%title%|line:1.5,0,0,0,1,000000,0;|}")), QString());
        EXPECT_EQ(only().LineX1, 1.5);
    }
    LocaleScope l(english());
    const struct {
        const char* width;
        qint32 expected;
    } widths[] = {{"2.5", 2}, {"3.5", 4}, {"1", 1}, {" 7 ", 7}, {"1e1", 10}};
    for (const auto& w : widths) {
        ASSERT_EQ(load(QStringLiteral("line:0,0,0,0,%1,000000,0;").arg(QLatin1String(w.width))), QString()) << w.width;
        EXPECT_EQ(only().LineWidth, w.expected) << w.width;
    }
    // Whole values are read as written: under "," a "." is no decimal mark.
    LocaleScope de(german());
    EXPECT_TRUE(load(QStringLiteral("line:0,0,0,0,2.5,000000,0;")).startsWith(QStringLiteral("Script error:\r\n(Type mismatch")));
}

TEST_F(TemplateTest, ColoursAndYesNo)
{
    const struct {
        const char* colour;
        qint32 expected;
    } colours[] = {
        {"FF0000", 255}, {"#FF0000", 255}, {"0000ff", 16711680}, {" FF0000", 0}, {"F00", 0}, {"", 0}, {"GG0000", 0},
    };
    // One leading "#" is allowed and the digits may be in either case. A leading blank, too few
    // digits, an empty value or a letter outside A to F gives 0, which is black, and no error, so
    // a mistyped colour does not stop the template.
    for (const auto& c : colours) {
        ASSERT_EQ(load(QStringLiteral("line:0,0,0,0,1,%1,0;").arg(QLatin1String(c.colour))), QString()) << c.colour;
        EXPECT_EQ(only().LineColor, c.expected) << c.colour;
    }
    const struct {
        const char* value;
        bool expected;
    } answers[] = {{"true", true}, {"TRUE", true}, {" False ", false}, {"0", false}, {"-1", true}, {"2", true}};
    // The words true and false are read in either case with blanks around them; for numbers 0 is
    // false, and -1 and 2 are both true.
    for (const auto& a : answers) {
        ASSERT_EQ(load(QStringLiteral("text:0,0,000000,0,Arial,10,%1,0,x;").arg(QLatin1String(a.value))), QString());
        EXPECT_EQ(only().TextBold, a.expected) << a.value;
    }
    // The fit value is normalised first, other yes/no values are not.
    LocaleScope de(german());
    ASSERT_EQ(load(QStringLiteral("picture:0,0,1,1,0.5,x.jpg;")), QString());
    EXPECT_TRUE(only().PictureFit);
    EXPECT_TRUE(load(QStringLiteral("text:0,0,000000,0,Arial,10,0.5,0,x;")).startsWith(QStringLiteral("Script error:")));
}

TEST_F(TemplateTest, ScriptErrorsNameLineColumnAndValue)
{
    const struct {
        const char* text;
        QString expected;
    } cases[] = {
        {"line:0,0,abc,0,1,000000,0;", scriptError("Type mismatch", 13, 1, 9, QStringLiteral("abc"))},
        {"# one\r\n# two\r\nskipped\r\n\r\nline:0,0,10,10,1,000000,0",
         scriptError("Invalid procedure call or argument", 5, 5, 17, QStringLiteral("000000"))},
        {"text:0,0,000000,0,Arial,10,yes,0,x;", scriptError("Type mismatch", 13, 1, 27, QStringLiteral("yes"))},
        {"line:0,0,0,0,99999999999,000000,0;", scriptError("Overflow", 6, 1, 13, QStringLiteral("99999999999"))},
        {"line:0,0,0,0,0,000000,0;", scriptError("Invalid property value", 380, 1, 13, QStringLiteral("0"))},
        {"line:0,0,0,0,1,000000,7;", scriptError("Invalid property value", 380, 1, 22, QStringLiteral("7"))},
        {"box:0,0,9000,0,1,000000,000000,0;", scriptError("Invalid property value", 380, 1, 8, QStringLiteral("9000"))},
        {"line:1e999,0,0,0,1,000000,0;", scriptError("Overflow", 6, 1, 5, QStringLiteral("1e999"))},
        {"text:0,0,000000,0,Arial,0,0,0,x;", scriptError("Invalid property value", 380, 1, 24, QStringLiteral("0"))},
        {"text:0,0,000000,9999,Arial,10,0,0,x;", scriptError("Invalid property value", 380, 1, 16, QStringLiteral("9999"))},
        {"picture:0,0,-1,5,0,x.jpg;", scriptError("Invalid property value", 380, 1, 12, QStringLiteral("-1"))},
        {"if_field_exist:{%title%|line:0,0,0,0,1,000000,0;", scriptError("Invalid procedure call or argument", 5, 1, 16, QStringLiteral("%title%"))},
        {"jumpifblank:{abc", scriptError("Invalid procedure call or argument", 5, 1, 0, QString())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double x = 0, y = 0;
        CoverDataObject = disk();
        EXPECT_EQ(LoadTemplate(path(QString::fromLatin1(c.text)), false, x, y), c.expected);
        // A failed read leaves no elements, and the extents passed in stay as they were.
        EXPECT_EQ(LastCoverElement, -1);
        EXPECT_EQ(x, 0);
    }
    double x = 0, y = 0;
    // The file could not be opened, so no line was reached: line and column are 0 and the quoted
    // text is empty.
    EXPECT_EQ(LoadTemplate(dir.filePath(QStringLiteral("missing.ctp")), false, x, y),
              scriptError("File not found", 53, 0, 0, QString()));
}

TEST_F(TemplateTest, DelimitersBeyondPosition32767AreErrors)
{
    // The values before the text take 31 characters, so the ";" comes at position 31 + 33000 + 1 =
    // 33032, past the limit. With 30,000 letters it is at 30032 and the text is read whole.
    const QString longText(33000, QLatin1Char('a'));
    // The whole last value may be long; only a delimiter beyond 32,767 fails.
    const QString message = load(QStringLiteral("text:0,0,000000,0,Arial,10,0,0,") + longText + QStringLiteral(";"));
    // Just the first 80 characters are printed on failure, as the message could quote a very long
    // value.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Script error:\r\n(Overflow. CODE 6)"))) << message.left(80).toStdString();
    EXPECT_EQ(load(QStringLiteral("text:0,0,000000,0,Arial,10,0,0,") + longText.left(30000) + QStringLiteral(";")), QString());
    EXPECT_EQ(texts().value(0).size(), 30000);
}

TEST_F(TemplateTest, JumpsAndLabels)
{
    auto threeTracks = disk();
    // With three tracks, %a_NAME03% has a value and %a_NAME05% is blank, which gives one jump not
    // taken and one taken.
    threeTracks->setSDescription(audioBlock(3));
    const QString line = QStringLiteral("text:0,0,000000,0,Arial,10,0,0,%1;\r\n");
    // A test text without a placeholder, such as "plain", counts as blank and the jump is taken.
    // %p_title% on this audio disk does not count as blank, so its line is kept. Labels match in
    // either case, and text after the label's ";" is ignored, so ":END; any" ends a jump to "end".
    const struct {
        QString text;
        QStringList drawn;
    } cases[] = {
        {QStringLiteral("jumpifblank:{plain|end}\r\n") + line.arg(QStringLiteral("skipped")) + QStringLiteral(":end;\r\n")
             + line.arg(QStringLiteral("after")),
         {QStringLiteral("after")}},
        {QStringLiteral("jumpifblank:{%p_title%|end}\r\n") + line.arg(QStringLiteral("kept")) + QStringLiteral(":end;\r\n"),
         {QStringLiteral("kept")}},
        {QStringLiteral("jumpifblank:{%a_NAME05%|end}\r\n") + line.arg(QStringLiteral("five")) + QStringLiteral(":END; any\r\n")
             + line.arg(QStringLiteral("after")),
         {QStringLiteral("after")}},
        {QStringLiteral("jumpifblank:{%a_NAME03%|end}\r\n") + line.arg(QStringLiteral("%a_NAME03%")) + QStringLiteral(":end;\r\n"),
         {QStringLiteral("Song 03")}},
        // A missing "}" fails only a jump that is taken.
        {QStringLiteral("jumpifblank:{%title%|end\r\n") + line.arg(QStringLiteral("x")), {QStringLiteral("x")}},
        // While jumping, comments and other labels pass; the first matching label ends it.
        {QStringLiteral("jumpifblank:{x|b}\r\n:a;\r\n# :b;\r\n") + line.arg(QStringLiteral("no")) + QStringLiteral(":b;\r\n")
             + line.arg(QStringLiteral("yes")),
         {QStringLiteral("yes")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The shared pointer is copied into load(), so the same disk serves every case.
        ASSERT_EQ(load(c.text, threeTracks), QString());
        EXPECT_EQ(texts(), c.drawn);
    }
}

TEST_F(TemplateTest, AnUnmatchedLabelIsReported)
{
    const QString jump = QStringLiteral("jumpifblank:{always|Target}");
    // The blank before ":Target;" keeps that line from being a label, so the jump runs to the end
    // of the file. The message gives the number and full text of the jump line, here 2, and not
    // the place where the search stopped.
    EXPECT_EQ(load(QStringLiteral("# first\r\n") + jump + QStringLiteral("\r\n :Target;\r\ntext:0,0,000000,0,Arial,10,0,0,x;")),
              QStringLiteral("SCRIPT ERROR!\r\nLabel not defined!\r\n2: ") + jump);
    // Nothing is left to draw, although the file has a valid text line after the jump.
    EXPECT_EQ(LastCoverElement, -1);
    // A label line without ";" while jumping is a script error.
    EXPECT_TRUE(load(jump + QStringLiteral("\r\n:Target\r\n")).startsWith(QStringLiteral("Script error:")));
    // A label above the jump is never found.
    EXPECT_TRUE(load(QStringLiteral(":Target;\r\n") + jump).contains(QStringLiteral("Label not defined!")));
}

TEST_F(TemplateTest, ConditionalLines)
{
    writeFile(dir.filePath(QStringLiteral("program/logo.jpg")), "x");
    // Placed beside the two covers folders and not in them. "../outside.jpg" must not reach it,
    // and as its second part is empty nothing is drawn. The same file is found when the template
    // itself writes its full path.
    writeFile(dir.filePath(QStringLiteral("outside.jpg")), "x");
    auto film = disk();
    film->setSDescription(movieBlock());
    const QString text = QStringLiteral("text:0,0,000000,0,Arial,10,0,0,%1;");
    // A condition has the form {test|then|else}. Either part may be empty, and an empty part that
    // gets chosen draws nothing and is no error.
    const struct {
        QString line;
        QStringList drawn;
    } cases[] = {
        {QStringLiteral("if_field_exist:{%p_title%|") + text.arg(QStringLiteral("film")) + QStringLiteral("|")
             + text.arg(QStringLiteral("no film")) + QStringLiteral("}"),
         {QStringLiteral("film")}},
        // An empty tag is still a placeholder that was replaced.
        {QStringLiteral("if_field_exist:{%p_region%|") + text.arg(QStringLiteral("region")) + QStringLiteral("|}"),
         {QStringLiteral("region")}},
        {QStringLiteral("if_field_exist:{%nothing%|") + text.arg(QStringLiteral("then")) + QStringLiteral("|")
             + text.arg(QStringLiteral("else")) + QStringLiteral("}"),
         {QStringLiteral("else")}},
        {QStringLiteral("if_file_exist:{logo.jpg|") + text.arg(QStringLiteral("logo")) + QStringLiteral("|}"),
         {QStringLiteral("logo")}},
        {QStringLiteral("if_file_exist:{none.jpg||") + text.arg(QStringLiteral("no logo")) + QStringLiteral("}"),
         {QStringLiteral("no logo")}},
        {QStringLiteral("if_file_exist:{../outside.jpg|") + text.arg(QStringLiteral("escaped")) + QStringLiteral("|}"), {}},
        {QStringLiteral("if_file_exist:{") + dir.filePath(QStringLiteral("outside.jpg")) + QStringLiteral("|")
             + text.arg(QStringLiteral("full path")) + QStringLiteral("|}"),
         {QStringLiteral("full path")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        ASSERT_EQ(load(c.line, film), QString());
        EXPECT_EQ(texts(), c.drawn);
    }
}

TEST_F(TemplateTest, FileTestsOfNamesTheDisksDataMade)
{
    // A name the disk's data helped to make is looked up in the covers folders
    // only; a full or drive path made from data is never tested.
    writeFile(dir.filePath(QStringLiteral("program/7.jpg")), "x");
    // $(%id%,0000) pads the number 7 to 0007, so the second case finds this file in a subfolder of
    // the user folder.
    writeFile(dir.filePath(QStringLiteral("user/discs/0007 Holiday.jpg")), "x");
    // The file exists, and both "../outside" and its full path would lead to it. The cases expect
    // "not found" because the title supplied the path, whereas ConditionalLines finds the same
    // full path when the template wrote it.
    writeFile(dir.filePath(QStringLiteral("outside.jpg")), "x");
    const struct {
        QString title;
        QString file;
        bool found;
    } cases[] = {
        {QStringLiteral("Holiday"), QStringLiteral("%id%.jpg"), true},
        {QStringLiteral("Holiday"), QStringLiteral("discs/$(%id%,0000) %title%.jpg"), true},
        {QStringLiteral("Holiday"), QStringLiteral("%title%.jpg"), false},
        {QStringLiteral("../outside"), QStringLiteral("%title%.jpg"), false},
        {dir.filePath(QStringLiteral("outside")), QStringLiteral("%title%.jpg"), false},
        {QStringLiteral("E:\\outside"), QStringLiteral("%title%.jpg"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.title + QStringLiteral(" / ") + c.file).toStdString());
        // The disk gets id 7 to match 7.jpg and 0007 Holiday.jpg; the title changes with the case.
        // Both parts draw a text, so a wrong choice shows up as the other word and not as a
        // missing element.
        ASSERT_EQ(load(QStringLiteral("if_file_exist:{%1|text:0,0,000000,0,Arial,10,0,0,found;|text:0,0,000000,0,Arial,10,0,0,"
                                      "not found;}")
                           .arg(c.file),
                       disk(7, c.title)),
                  QString());
        EXPECT_EQ(texts(), QStringList{c.found ? QStringLiteral("found") : QStringLiteral("not found")});
    }
}

TEST_F(TemplateTest, ConditionalChainsReadTheChosenPartAgain)
{
    auto film = disk();
    film->setSDescription(movieBlock());
    // The chosen part is read as a line of its own: here an element whose
    // source a placeholder made.
    ASSERT_EQ(load(QStringLiteral("if_field_exist:{%title%|picture:1,2,3,4,0,%p_title%.jpg;|}"), film), QString());
    ASSERT_EQ(LastCoverElement, 0);
    EXPECT_EQ(CoverElements[0].PictureSource, QStringLiteral("Alien.jpg"));
    // The film title Alien went into the name, so it is marked as made from data even though the
    // rest was written in the template.
    EXPECT_TRUE(CoverElements[0].PictureSourceFromData);
}

TEST_F(TemplateTest, MeasuringReadsEveryTextAsEmpty)
{
    writeFile(dir.filePath(QStringLiteral("program/logo.jpg")), "x");
    CoverDataObject.reset(); // measuring needs no disk
    // Each line has its own length, so the lengths show which branches were read. When measuring,
    // "plain" does not jump, unlike in a normal read, and an empty test does. if_file_exist takes
    // its second part, 80 and not 70, although logo.jpg exists, so the size does not depend on
    // files.
    const QString text = QStringLiteral("jumpifblank:{|a}\r\nline:0,0,10,0,1,000000,0;\r\n:a;\r\n"
                                        "jumpifblank:{plain|b}\r\nline:0,0,20,0,1,000000,0;\r\n:b;\r\n"
                                        "if_field_exist:{plain|line:0,0,30,0,1,000000,0;|line:0,0,40,0,1,000000,0;}\r\n"
                                        "if_field_exist:{|line:0,0,50,0,1,000000,0;|line:0,0,60,0,1,000000,0;}\r\n"
                                        "if_file_exist:{logo.jpg|line:0,0,70,0,1,000000,0;|line:0,0,80,0,1,000000,0;}\r\n"
                                        "text:0,0,000000,0,Arial,10,0,0,%title%;\r\n");
    double x = 0, y = 0;
    ASSERT_EQ(GetTemplateSize(path(text), x, y), QString());
    EXPECT_EQ(x, 80); // 10 skipped; 20, 30, 60 and 80 read
    // Measuring through GetTemplateSize does not leave the list of elements behind, just a single
    // entry.
    EXPECT_EQ(CoverElements.size(), 1u);
    // The same measuring read called directly with true keeps its elements, so the chosen lines
    // can be listed one by one.
    ASSERT_EQ(LoadTemplate(path(text), true, x, y), QString());
    QList<double> lengths;
    QStringList drawnTexts;
    for (qint32 i = 0; i <= LastCoverElement; ++i) {
        // The kind decides which fields hold a value: lines are told apart by their end point, and
        // what remains here is the one text.
        if (CoverElements[size_t(i)].Kind == CoverElement::Line)
            lengths << CoverElements[size_t(i)].LineX2;
        else
            drawnTexts << CoverElements[size_t(i)].TextText;
    }
    EXPECT_EQ(lengths, (QList<double>{20, 30, 60, 80}));
    // %title% reads as empty when measuring, yet its element is still made, since its position
    // counts towards the size.
    EXPECT_EQ(drawnTexts, QStringList{QString()});
}

TEST_F(TemplateTest, ExtentsOnlyGrow)
{
    const QString text = QStringLiteral("line:0,0,100,50,1,000000,0;\r\ntext:120,10,000000,45,Arial,10,0,0,%title%;\r\n"
                                        "picture:0,0,300,300,0,x.jpg;\r\n");
    double x = 0, y = 0;
    ASSERT_EQ(GetTemplateSize(path(text), x, y), QString());
    // 120 comes from the text's position and 50 from the end of the line. The picture's width and
    // height of 300 do not count, so a template has to mark its full size with a line, box or text
    // position.
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(120.0, 50.0));
    // Values passed in are a lower limit: 500 stays because 120 is smaller, while 1 rises to 50.
    // Callers that reuse their variables must set them back first.
    x = 500;
    y = 1;
    ASSERT_EQ(GetTemplateSize(path(text), x, y), QString());
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(500.0, 50.0));
    // Starting below 0 shows the floor: the largest coordinates in the line are -5 and -6, yet
    // both results rise to 0.
    x = -10;
    y = -10;
    ASSERT_EQ(GetTemplateSize(path(QStringLiteral("line:-5,-6,-7,-8,1,000000,0;")), x, y), QString());
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0.0, 0.0)); // every element's unused fields count as 0
}

TEST_F(TemplateTest, DrawTextFlagNames)
{
    // Names add up whatever stands between them, such as "|", "+" or a blank: DT_VCENTER 4 and
    // DT_SINGLELINE 32 make 36, and 0x800 + 0x100 + 0x400 make 0xD00. The device names
    // DT_RASCAMERA and DT_DISPFILE are known too and give 3 and 6. DT_LEFT, DT_TOP and DT_PLOTTER
    // are all 0, and a bare number such as 16 is not read as a flag.
    const struct {
        const char* text;
        qint32 expected;
    } cases[] = {
        {"", 0},
        {"DT_CENTER|DT_WORDBREAK", 17},
        {"dt_vcenter", 4},
        {"DT_VCENTER DT_SINGLELINE", 36},
        {"DT_RASCAMERA", 3},
        {"DT_DISPFILE", 6},
        {"DT_NOPREFIX+DT_NOCLIP+DT_CALCRECT", 0xD00},
        {"DT_TABSTOP DT_EXPANDTABS", 0xC0},
        {"DT_EXTERNALLEADING DT_INTERNAL DT_BOTTOM DT_RIGHT", 0x120A},
        {"DT_LEFTDT_TOP DT_PLOTTER", 0},
        {"16", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDrawTextFlags(QString::fromLatin1(c.text)), c.expected) << c.text;
}
