// Cover templates come from users and from elsewhere: reading any bytes as a
// template, with a disk whose description holds both tagged blocks, must end
// in elements within the checked limits or in an error text, never a crash or
// a hang; so must measuring it and evaluating its text as format expressions.

#include "app/covers/coverfields.h"
#include "app/covers/coverfolders.h"
#include "app/covers/covertemplate.h"
#include "dataobjects/dataobjects.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Built once and kept for the whole run, since making a folder and a data object for each input
// would slow the fuzzing down. The folder is declared before the object that is given its path,
// and so outlives it.
struct Setup {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<Covers::ScopedCoverFolders> folders;
    std::shared_ptr<TarnellDataObjects::kvrDataObject> disk = std::make_shared<TarnellDataObjects::kvrDataObject>();
    Setup()
    {
        path = dir.filePath(QStringLiteral("fuzz.ctp"));
        folders = std::make_unique<Covers::ScopedCoverFolders>(QStringList{dir.path()});
        disk->setSID(7);
        // The title itself contains characters of the expression syntax, so text put in for a
        // field is tried as well as the template's own.
        disk->setSTitle(QStringLiteral("Title $(%id%,0) %date% | } ;"));
        disk->setSDate(QStringLiteral("3/4/2026 10:20:30 AM"));
        disk->setSDescription(QStringLiteral("<QLXMovieDescriptor><TITLE>Alien</TITLE><YEAR>1979</YEAR></QLXMovieDescriptor>"
                                             "<TRACK_STACK>01) a</TRACK_STACK><TRACK01_NAME>a</TRACK01_NAME>"
                                             "<TRACK01_TIME>4:05</TRACK01_TIME><TRACK02_NAME>b</TRACK02_NAME>"));
    }
};

// Negative values count by their size; NaN and the infinities fail.
bool within(double v, double limit) { return std::isfinite(v) && std::abs(v) <= limit; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup s;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        // The inner block closes the file, so its content is written out before LoadTemplate opens
        // it by name.
        QFile f(s.path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(bytes);
    }
    // The template code reads the disk from this global, so it has to be set before loading; it is
    // cleared at the end of the run.
    modCover::CoverDataObject = s.disk;
    double x = 0, y = 0;
    const QString message = modCover::LoadTemplate(s.path, false, x, y);
    if (message.isEmpty()) {
        // LastCoverElement is an index, not a count: -1 means no elements, and the loop then does
        // not run.
        for (qint32 i = 0; i <= modCover::LastCoverElement; ++i) {
            const modCover::CoverElement& e = modCover::CoverElements.at(size_t(i));
            const double limit = modCover::kMaxCoordinate;
            // The conditions of the form "other kind or in range" bind only the matching kind: a
            // Line needs a width of at least 1 and a style from 0 to 6, while a Text element's
            // line fields may hold anything.
            const bool ok = within(e.LineX1, limit) && within(e.LineY2, limit) && within(e.BoxX2, limit)
                && within(e.TextX, limit) && within(e.RectY2, limit) && within(e.PictureWidth, limit)
                && within(e.TextAngle, modCover::kMaxAngle)
                && (e.Kind != modCover::CoverElement::Line || (e.LineWidth >= 1 && e.LineStyle >= 0 && e.LineStyle <= 6))
                && (e.Kind != modCover::CoverElement::Box || (e.BoxWidth >= 1 && e.BoxStyle >= 0 && e.BoxStyle <= 6))
                && (e.Kind != modCover::CoverElement::Text || (e.TextSize >= 1 && e.TextText.size() <= modCover::kMaxTextLength))
                && e.PictureHeight >= 0;
            if (!ok)
                std::abort();
        }
        if (!within(x, modCover::kMaxCoordinate) || !within(y, modCover::kMaxCoordinate))
            std::abort();
    } else if (modCover::LastCoverElement != -1) {
        std::abort();
    }
    // Both results are dropped, as the calls only have to come back. The text is cut to 4096 bytes
    // to bound the time of one run; a character split by the cut is decoded as a replacement
    // character.
    double w = 0, h = 0;
    (void)modCover::GetTemplateSize(s.path, w, h);
    (void)modCover::EvalFormatExpressions(QString::fromUtf8(bytes.left(4096)));
    modCover::CoverDataObject.reset();
    return 0;
}
