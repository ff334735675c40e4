/*
 * Reads a cover template line by line into CoverElements, or returns a message that says where
 * reading failed. LoadTemplate resets the shared state and runs one Reader: read() decodes and
 * splits the file, classify() carries out jumps and conditions, and element() takes a line's
 * values through Values and the conversions. These signal bad input by throwing Error, which
 * read() turns into the message, with the line number and the value last remembered.
 * LastCoverElement is set only once the whole file has been read, so after an error or a stop it
 * is -1 and nothing counts as loaded.
 */
#include "app/covers/covertemplate.h"

#include "app/covers/coverfields.h"
#include "app/covers/coverfolders.h"
#include "app/covers/coverformat.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/error.h"
#include "platform/core/inputfile.h"
#include "platform/core/textcodec.h"

#include <QStringList>

#include <cmath>
#include <limits>
#include <new>

namespace modCover {

namespace {

using tarnell::Error;

const QString kCrLf = QStringLiteral("\r\n");
// Positions within a line are kept in 16 bits, as templates have always had them.
constexpr qsizetype kMaxPosition = 32767;

Error missingDelimiter() { return Error(5, QStringLiteral("Invalid procedure call or argument")); }
Error typeMismatch() { return Error(13, QStringLiteral("Type mismatch")); }
Error overflow() { return Error(6, QStringLiteral("Overflow")); }
Error invalidValue() { return Error(380, QStringLiteral("Invalid property value")); }

// 1-based position of the first c at or after the 1-based start; 0 when none.
qsizetype find(const QString& line, QChar c, qsizetype start)
{
    // start must be at least 1: for 0, indexOf would get -1 and begin at the last character. A
    // start past the end finds nothing.
    const qsizetype at = line.indexOf(c, start - 1);
    if (at < 0)
        return 0;
    if (at + 1 > kMaxPosition)
        throw overflow();
    return at + 1;
}

// The text from the 1-based start up to the character before the 1-based end.
QString mid(const QString& line, qsizetype start, qsizetype end) { return line.mid(start - 1, end - start); }

QString withoutLeadingSpaces(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i) == QLatin1Char(' '))
        ++i;
    return line.mid(i);
}

// The lines of a template: they end at CR LF, a lone CR or a lone LF.
QStringList splitLines(const QString& text)
{
    // Empty lines are kept, so that the line number in a message matches the file; a line end at
    // the very end of the text adds no further line.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

// --- conversions ----------------------------------------------------------------

double decimal(const QString& value)
{
    // Values are cut at commas, so a fraction is written with "."; normalizing lets "10.5" be read
    // under a decimal comma too.
    const auto n = CoverFormat::readNumber(CoverFormat::NormalizeDecimal(value));
    if (!n)
        throw typeMismatch();
    if (!std::isfinite(*n))
        throw overflow();
    return *n;
}

double coordinate(const QString& value)
{
    const double d = decimal(value);
    if (std::abs(d) > kMaxCoordinate)
        throw invalidValue();
    return d;
}

double extent(const QString& value)
{
    const double d = decimal(value);
    if (d < 0 || d > kMaxCoordinate)
        throw invalidValue();
    return d;
}

double angle(const QString& value)
{
    const double d = decimal(value);
    if (std::abs(d) > kMaxAngle)
        throw invalidValue();
    return d;
}

qint32 whole(const QString& value)
{
    const auto n = CoverFormat::readNumber(value);
    if (!n)
        throw typeMismatch();
    const double r = std::nearbyint(*n); // halves to the even neighbour
    // Tested before the cast, as converting a double outside the range of qint32 is undefined. The
    // rounding above turns 2.5 into 2 and 3.5 into 4.
    if (!std::isfinite(r) || r < double(std::numeric_limits<qint32>::min())
        || r > double(std::numeric_limits<qint32>::max()))
        throw overflow();
    return qint32(r);
}

qint32 bounded(const QString& value, qint32 low, qint32 high)
{
    // Rounding comes first: with a lower limit of 1, a value of 0.6 is accepted as 1 and 0.5 is
    // refused as 0.
    const qint32 n = whole(value);
    if (n < low || n > high)
        throw invalidValue();
    return n;
}

qint32 penWidth(const QString& value) { return bounded(value, 1, kMaxPenWidth); }
qint32 penStyle(const QString& value) { return bounded(value, 0, 6); }
qint32 fontSize(const QString& value) { return bounded(value, 1, kMaxFontSize); }

qint32 colour(const QString& value) { return QLTModule::HtmlColorToRGB(value, true).toInt(); }

bool yesNo(const QString& value)
{
    const QString t = value.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // A number other than 0 is yes, so both 1 and -1 are; other words, "yes" included, are a type
    // mismatch.
    const auto n = CoverFormat::readNumber(t);
    if (!n)
        throw typeMismatch();
    return *n != 0;
}

QString replaced(const QString& value, bool* contributed = nullptr)
{
    QString r = ReplaceFields(value, contributed);
    // Tested after the fields are put in, as their data can make a short template text long.
    if (r.size() > kMaxTextLength)
        throw Error(14, QStringLiteral("Out of string space"));
    return r;
}

// --- the read -------------------------------------------------------------------------

class Reader {
public:
    explicit Reader(std::stop_token stop) : stop_(std::move(stop)) {}
    QString read(const QString& path, double& maxX, double& maxY);

private:
    // Takes the values of an element line one by one.
    class Values {
    public:
        Values(Reader& r, const QString& line, qsizetype colon) : r_(r), line_(line), open_(colon), start_(colon + 1) {}
        QString next(bool last = false)
        {
            // The last value runs to ";" and so may hold commas: "Hello, world;" gives the text
            // "Hello, world". A ";" within the text ends it.
            const qsizetype end = find(line_, last ? QLatin1Char(';') : QLatin1Char(','), start_);
            if (end == 0)
                throw missingDelimiter();
            const QString value = mid(line_, start_, end);
            // Remembered before the caller converts it, so that a bad value is the one named in
            // the message. The column is that of the delimiter in front: in "line:10,abc," the
            // value "abc" is reported at column 8. When the closing delimiter is missing, the
            // message keeps what was remembered before.
            r_.remember(open_, value);
            open_ = end;
            start_ = end + 1;
            return value;
        }

    private:
        Reader& r_;
        const QString& line_;
        qsizetype open_;
        qsizetype start_;
    };

    QString scriptError(const Error& e) const
    {
        return QStringLiteral("Script error:") + kCrLf + QLatin1Char('(') + e.description() + QStringLiteral(". CODE ")
            + QString::number(e.number()) + QLatin1Char(')') + kCrLf + kCrLf + QStringLiteral("Error occured on line:")
            + QString::number(lineCount_) + QStringLiteral(" column:") + QString::number(rememberedPosition_) + kCrLf
            + QStringLiteral("Near the text \"") + rememberedText_ + QLatin1Char('"');
    }
    void remember(qsizetype position, const QString& text)
    {
        rememberedPosition_ = position;
        rememberedText_ = text;
    }
    void classify(QString line);
    void element(const QString& line, qint32 kind, qsizetype colon);
    void jump(const QString& line);
    QString conditional(const QString& line, bool fileTest);

    qint64 lineCount_ = 0;
    qsizetype rememberedPosition_ = 0;
    QString rememberedText_;
    // Not empty while lines are being skipped after a jump: ":" and the label looked for.
    QString pendingLabel_;
    QString jumpDetail_;
    qint32 elementIndex_ = -1;
    const std::stop_token stop_;
};

void Reader::element(const QString& line, qint32 kind, qsizetype colon)
{
    ++elementIndex_;
    CoverElements.resize(size_t(elementIndex_) + 1);
    CoverElement& e = CoverElements[size_t(elementIndex_)];
    e.Kind = kind;
    // Each next() call moves on along the line, so the order of the statements below is the order
    // of the values in the template. They stay separate statements because C++ does not fix the
    // order in which the arguments of one call are evaluated.
    Values v(*this, line, colon);
    switch (kind) {
    case CoverElement::Line:
        e.LineX1 = coordinate(v.next());
        e.LineY1 = coordinate(v.next());
        e.LineX2 = coordinate(v.next());
        e.LineY2 = coordinate(v.next());
        e.LineWidth = penWidth(v.next());
        e.LineColor = colour(v.next());
        e.LineStyle = penStyle(v.next(true));
        break;
    case CoverElement::Box:
        e.BoxX1 = coordinate(v.next());
        e.BoxY1 = coordinate(v.next());
        e.BoxX2 = coordinate(v.next());
        e.BoxY2 = coordinate(v.next());
        e.BoxWidth = penWidth(v.next());
        e.BoxColor = colour(v.next());
        e.BoxFillColor = colour(v.next());
        e.BoxStyle = penStyle(v.next(true));
        break;
    case CoverElement::Text:
        e.TextX = coordinate(v.next());
        e.TextY = coordinate(v.next());
        e.TextColor = colour(v.next());
        e.TextAngle = angle(v.next());
        e.TextFont = v.next();
        e.TextSize = fontSize(v.next());
        e.TextBold = yesNo(v.next());
        e.TextItalic = yesNo(v.next());
        e.TextText = replaced(v.next(true));
        break;
    case CoverElement::TextRect:
        e.RectX1 = coordinate(v.next());
        e.RectY1 = coordinate(v.next());
        e.RectX2 = coordinate(v.next());
        e.RectY2 = coordinate(v.next());
        e.RectColor = colour(v.next());
        e.RectFlags = ParseDrawTextFlags(CoverFormat::NormalizeDecimal(v.next()));
        e.RectFont = v.next();
        e.RectSize = fontSize(v.next());
        e.RectBold = yesNo(v.next());
        e.RectItalic = yesNo(v.next());
        e.RectText = replaced(v.next(true));
        break;
    case CoverElement::Picture:
        e.PictureX = coordinate(v.next());
        e.PictureY = coordinate(v.next());
        e.PictureWidth = extent(v.next());
        e.PictureHeight = extent(v.next());
        e.PictureFit = yesNo(CoverFormat::NormalizeDecimal(v.next()));
        // The flag goes with the name to ResolveCoverFile when the picture is drawn, as a name
        // made with the disk's data is held to stricter rules there.
        e.PictureSource = replaced(v.next(true), &e.PictureSourceFromData);
        break;
    }
}

void Reader::jump(const QString& line)
{
    const qsizetype brace = find(line, QLatin1Char('{'), 1);
    const qsizetype bar = find(line, QLatin1Char('|'), brace + 1);
    if (bar == 0)
        throw missingDelimiter();
    const QString expression = mid(line, brace + 1, bar);
    remember(brace, expression);
    // The expression counts as blank when replacing its fields leaves it as it was, apart from
    // case; otherwise reading goes on with the next line.
    if (replaced(expression).compare(expression, Qt::CaseInsensitive) != 0)
        return;
    // The label is taken only for a jump that is taken.
    const qsizetype close = find(line, QLatin1Char('}'), bar + 1);
    if (close == 0)
        throw missingDelimiter();
    const QString label = mid(line, bar + 1, close);
    remember(bar, label);
    // For "{...|skip}" this is ":skip", and lines are ignored until one begins with ":skip;".
    // Reading only goes forward, so the label has to come after the jump.
    pendingLabel_ = QLatin1Char(':') + label;
    jumpDetail_ = QString::number(lineCount_) + QStringLiteral(": ") + line;
}

QString Reader::conditional(const QString& line, bool fileTest)
{
    const qsizetype brace = find(line, QLatin1Char('{'), 1);
    const qsizetype bar1 = find(line, QLatin1Char('|'), brace + 1);
    if (bar1 == 0)
        throw missingDelimiter();
    const QString first = mid(line, brace + 1, bar1);
    remember(brace, first);
    // The then part ends at the next "|" and the else part at the next "}", so neither can hold
    // the character that ends it. All the delimiters are required, whichever part is chosen.
    const qsizetype bar2 = find(line, QLatin1Char('|'), bar1 + 1);
    if (bar2 == 0)
        throw missingDelimiter();
    const QString thenPart = mid(line, bar1 + 1, bar2);
    remember(bar1, thenPart);
    const qsizetype close = find(line, QLatin1Char('}'), bar2 + 1);
    if (close == 0)
        throw missingDelimiter();
    const QString elsePart = mid(line, bar2 + 1, close);
    remember(bar2, elsePart);

    bool chooseThen;
    if (fileTest) {
        bool fromData = false;
        const QString file = replaced(first, &fromData);
        const QString path = Covers::ResolveCoverFile(file, fromData);
        chooseThen = !path.isEmpty() && QLTModule::FileExists(path);
    } else {
        // The reverse of the test in jump(): the field exists when replacing changed the
        // expression.
        chooseThen = replaced(first).compare(first, Qt::CaseInsensitive) != 0;
    }
    return chooseThen ? thenPart : elsePart;
}

void Reader::classify(QString line)
{
    // A conditional line puts its chosen part in its place, which is classified
    // again; each part is shorter than its line, so this ends.
    for (;;) {
        const QString trimmed = withoutLeadingSpaces(line);
        if (trimmed.startsWith(QLatin1Char('#')))
            return;
        if (!pendingLabel_.isEmpty()) {
            // While a label is awaited, other lines are passed over without being checked; only a
            // line that starts with ":" must have its ";".
            if (!trimmed.startsWith(QLatin1Char(':')))
                return;
            const qsizetype semicolon = find(line, QLatin1Char(';'), 1);
            if (semicolon == 0)
                throw missingDelimiter();
            // The line is compared with its leading spaces, so an indented label does not match;
            // case does not matter.
            if (line.left(semicolon - 1).compare(pendingLabel_, Qt::CaseInsensitive) == 0)
                pendingLabel_.clear();
            return;
        }
        // The keyword runs to the first ":" of the line as read, leading spaces
        // counted, so an indented command is not recognised.
        const qsizetype colon = find(line, QLatin1Char(':'), 1);
        // "line:10,20" behind two spaces has its colon at position 7, and the first 7 characters
        // without the spaces are "line:10", which is no keyword.
        const QString keyword = colon == 0 ? QString() : trimmed.left(colon).toLower();
        if (keyword == QLatin1String("jumpifblank:")) {
            jump(line);
        } else if (keyword == QLatin1String("if_field_exist:")) {
            line = conditional(line, false);
            continue;
        } else if (keyword == QLatin1String("if_file_exist:")) {
            line = conditional(line, true);
            continue;
        } else if (keyword == QLatin1String("line:")) {
            element(line, CoverElement::Line, colon);
        } else if (keyword == QLatin1String("box:")) {
            element(line, CoverElement::Box, colon);
        } else if (keyword == QLatin1String("text:")) {
            element(line, CoverElement::Text, colon);
        } else if (keyword == QLatin1String("textrect:")) {
            element(line, CoverElement::TextRect, colon);
        } else if (keyword == QLatin1String("picture:")) {
            element(line, CoverElement::Picture, colon);
        }
        // Lines without a known keyword do nothing, among them labels met outside a skip and empty
        // parts of a conditional line.
        return;
    }
}

QString Reader::read(const QString& path, double& maxX, double& maxY)
{
    try {
        QString text;
        {
            tarnell::InputFile file(path);
            if (file.length() > kMaxTemplateBytes)
                throw Error(7, QStringLiteral("Out of memory"));
            text = tarnell::text::decode(file.length() > 0 ? file.read(1, file.length()) : QByteArray());
        }
        const QStringList lines = splitLines(text);
        for (const QString& line : lines) {
            if (stop_.stop_requested()) {
                // A stopped read returns an empty message as a good one does, but leaves no
                // elements and LastCoverElement at -1; the caller has to ask its stop source which
                // it was.
                CoverElements.assign(1, CoverElement());
                return {};
            }
            ++lineCount_;
            classify(line);
        }
    } catch (const Error& e) {
        return scriptError(e);
    } catch (const std::bad_alloc&) {
        return scriptError(Error(7, QStringLiteral("Out of memory")));
    }
    // The label never came, so everything after the jump was skipped: the template counts as
    // failed, and the message quotes the line of the jump.
    if (!pendingLabel_.isEmpty())
        return QStringLiteral("SCRIPT ERROR!") + kCrLf + QStringLiteral("Label not defined!") + kCrLf + jumpDetail_;

    LastCoverElement = elementIndex_;
    // The extents only grow from what the caller passed in, so the caller has to set them first,
    // as DrawCover does with 0. In each element the fields of the other kinds still hold their
    // defaults. Picture positions are not counted.
    const auto raise = [](double& extent, double value) {
        if (value > extent)
            extent = value;
    };
    for (qint32 i = 0; i <= LastCoverElement; ++i) {
        const CoverElement& e = CoverElements[size_t(i)];
        for (const double x : {e.LineX1, e.LineX2, e.BoxX1, e.BoxX2, e.TextX, e.RectX1, e.RectX2})
            raise(maxX, x);
        for (const double y : {e.LineY1, e.LineY2, e.BoxY1, e.BoxY2, e.TextY, e.RectY1, e.RectY2})
            raise(maxY, y);
    }
    return {};
}

} // namespace

QString LoadTemplate(const QString& path, bool sizeOnly, double& maxX, double& maxY, std::stop_token stop)
{
    // Cleared before the read, so an error cannot leave the previous template's elements in use.
    CoverElements.assign(1, CoverElement());
    SizeOnlyMode = sizeOnly;
    LastCoverElement = -1;
    Reader reader(std::move(stop));
    return reader.read(path, maxX, maxY);
}

QString GetTemplateSize(const QString& path, double& maxX, double& maxY, std::stop_token stop)
{
    const QString result = LoadTemplate(path, true, maxX, maxY, std::move(stop));
    // Only the extents are wanted, so the elements are let go. After an error the extents are
    // still as passed in.
    CoverElements.assign(1, CoverElement());
    return result;
}

qint32 ParseDrawTextFlags(const QString& text)
{
    static const struct {
        const char* name;
        qint32 value;
    } names[] = {
        {"DT_BOTTOM", DT_BOTTOM},
        {"DT_CALCRECT", DT_CALCRECT},
        {"DT_CENTER", DT_CENTER},
        {"DT_CHARSTREAM", 4},
        {"DT_DISPFILE", 6},
        {"DT_EXPANDTABS", DT_EXPANDTABS},
        {"DT_EXTERNALLEADING", DT_EXTERNALLEADING},
        {"DT_INTERNAL", DT_INTERNAL},
        {"DT_LEFT", DT_LEFT},
        {"DT_METAFILE", 5},
        {"DT_NOCLIP", DT_NOCLIP},
        {"DT_NOPREFIX", DT_NOPREFIX},
        {"DT_PLOTTER", 0},
        {"DT_RASCAMERA", 3},
        {"DT_RASDISPLAY", 1},
        {"DT_RASPRINTER", 2},
        {"DT_RIGHT", DT_RIGHT},
        {"DT_SINGLELINE", DT_SINGLELINE},
        {"DT_TABSTOP", DT_TABSTOP},
        {"DT_TOP", DT_TOP},
        {"DT_VCENTER", DT_VCENTER},
        {"DT_WORDBREAK", DT_WORDBREAK},
    };
    qint32 flags = 0;
    // Names are looked for anywhere in the text, in either case, and their values combined:
    // "dt_center | dt_wordbreak" sets both. No name is the beginning of another, so a longer name
    // does not bring in a shorter one. Some values are not single bits: DT_DISPFILE is 6 and sets
    // both 2 and 4. A text without a known name gives 0.
    for (const auto& n : names)
        if (text.contains(QLatin1String(n.name), Qt::CaseInsensitive))
            flags |= n.value;
    return flags;
}

} // namespace modCover
