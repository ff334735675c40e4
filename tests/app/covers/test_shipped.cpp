// The templates shipped in the program's covers folder read and draw without
// an error for an audio CD and a data disk.

#include "app/covers/coverfolders.h"
#include "app/covers/coverrender.h"
#include "app/covers/covertemplate.h"
#include "app/toolkit/qltmodule.h"
#include "tests/app/covers/coverstest.h"
#include "tests/support/scripteddialogs.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace coverstest;

// The shipped folder is the only one searched here, so every template listed comes from it. Each
// is measured first, then drawn once for each disk on an image of the measured size.
TEST(ShippedTemplates, ReadAndDrawForAnAudioCdAndADataDisk)
{
    tarnell::test::ScriptedDialogs strict; // any error box fails the test
    Covers::ScopedCoverFolders shipped({QLTModule::AppPath() + QStringLiteral("covers")});
    const QList<Covers::TemplateEntry> list = Covers::ListTemplates();
    // Stops here on a short list, because with an empty one the loop below would pass without a
    // check.
    ASSERT_GE(list.size(), 3);
    auto audio = disk(21, QStringLiteral("Kind of Blue"));
    audio->setSDiskType(QStringLiteral("audiodisc"));
    audio->setSDescription(audioBlock(14, QStringLiteral("9:22")));
    auto data = disk(7, QStringLiteral("Holiday 2003"));
    data->setSDescription(QStringLiteral("Photos of the summer & the winter."));
    for (const Covers::TemplateEntry& t : list) {
        SCOPED_TRACE(t.name.toStdString());
        // Start at 0 for each template, since measuring can only raise these values.
        double width = 0, height = 0;
        ASSERT_EQ(modCover::GetTemplateSize(t.path, width, height), QString());
        EXPECT_GT(width, 50);
        EXPECT_GT(height, 50);
        for (const auto& o : {audio, data}) {
            QImage image = modCover::BlankCover(width, height);
            // Declared after the image, so the painter ends before the image it paints on is
            // destroyed.
            QPainter p(&image);
            modCover::CoverSurface surface{&p, false, nullptr};
            EXPECT_TRUE(modCover::RenderCover(t.path, surface, o));
        }
    }
    modCover::CoverDataObject.reset();
}
