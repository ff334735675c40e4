// The built plug-in in the program's plug-in folder of the build tree, found
// through its descriptor and called by name as the program calls it: its
// reports in the Plugins list, its item in the disk windows' menus, the dialog
// and a film list run through the host.

#include "app/pluginhost/descriptionplugins.h"
#include "app/pluginhost/reportplugins.h"
#include "platform/components/registry.h"
#include "platform/core/error.h"
#include "tests/moviedescriptor/filmfixture.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace PluginHost;

namespace {

// Runs the built plug-in library through the host's functions instead of linking to its classes.
// SetUp points a component registry and the program's plug-in folder at the directory holding the
// library; the tests then list what is found there and use the listed entries to edit, show and
// report. Dialogs opened by the plug-in block the calling test, so a timer that answers them is
// started before each such call.
class MoviePlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = QFileInfo(QStringLiteral(MOVIE_PLUGIN)).absolutePath() + QLatin1Char('/');
        registry = std::make_unique<tarnell::components::Registry>(QStringList{folder});
        scoped = std::make_unique<ScopedPluginFolder>(folder, *registry);
    }
    QString folder;
    std::unique_ptr<tarnell::components::Registry> registry;
    // Declared after the registry, so it is destroyed first, while the registry it was given still
    // exists.
    std::unique_ptr<ScopedPluginFolder> scoped;
};

QPushButton* button(QWidget* w, const QString& text)
{
    // The comparison includes the mnemonic sign, so the Close button is only found as "&Close".
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

TEST_F(MoviePlugin, FoundThroughItsDescriptorWithFourReports)
{
    const QList<PluginDescriptor> found = ListDescriptors(programPlugins());
    // Fatal on purpose, since found[0] is read next.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(QFileInfo(found[0].library).fileName(), QStringLiteral("QLXMovieDescriptor.so"));
    EXPECT_EQ(found[0].ClassName, QStringLiteral("QLXMovieDescriptor.Descriptor"));

    const ReportPluginList reports = ReadReportPlugins(programPlugins());
    EXPECT_TRUE(reports.failures.isEmpty()) << reports.failures.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(reports.entries.size(), 1);
    EXPECT_EQ(reports.entries[0].ReportTitles,
              (QStringList{"List of movies (Full) (Alphabetic)", "List of movies (Full) (Numeric)",
                           "List of movies (Compact) (Alphabetic)", "List of movies (Compact) (Numeric)"}));
    EXPECT_EQ(PluginMenuItems(reports.entries).size(), 5); // four reports and a separator

    // The same library must appear in both lists, as a report plug-in and as a description
    // plug-in.
    const QList<DescriptionPlugin> describers = ListDescriptionPlugins(programPlugins());
    ASSERT_EQ(describers.size(), 1);
    EXPECT_EQ(describers[0].PluginName, found[0].PluginName);
}

TEST_F(MoviePlugin, EditsAndShowsThroughTheHost)
{
    const DescriptionPlugin movie = ListDescriptionPlugins(programPlugins()).value(0);
    // Queued now, run by the modal loop that EditDescription starts.
    QTimer::singleShot(0, [] {
        QWidget* d = QApplication::activeModalWidget();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Movie Description"));
        const QList<QLineEdit*> boxes = d->findChildren<QLineEdit*>();
        // Twelve fields less the description, which is a multi-line box and no QLineEdit.
        ASSERT_EQ(boxes.size(), 11);
        boxes[0]->setText(QStringLiteral("Brazil <director's cut>"));
        QTest::mouseClick(button(d, QStringLiteral("OK")), Qt::LeftButton);
    });
    const std::optional<QString> edited = EditDescription(programPlugins(), movie, QStringLiteral("old"));
    ASSERT_TRUE(edited.has_value());
    // The brackets typed into the title come back as \x01 and \x02, and the old text without a
    // block is gone.
    EXPECT_EQ(*edited, QStringLiteral("<QLXMovieDescriptor>\r\n<TITLE>Brazil \x01" "director's cut\x02</TITLE>\r\n</QLXMovieDescriptor>"));

    QTimer::singleShot(0, [] {
        QWidget* d = QApplication::activeModalWidget();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->findChildren<QLineEdit*>().value(0)->text(), QStringLiteral("Brazil <director's cut>"));
        QTest::mouseClick(button(d, QStringLiteral("&Close")), Qt::LeftButton);
    });
    ShowDescription(programPlugins(), movie, *edited);

    QTimer::singleShot(0, [] { QTest::mouseClick(button(QApplication::activeModalWidget(), QStringLiteral("Cancel")), Qt::LeftButton); });
    // A cancelled edit is reported as no value, which a caller can tell apart from an edited text.
    EXPECT_FALSE(EditDescription(programPlugins(), movie, *edited).has_value());
}

TEST_F(MoviePlugin, RunsAFilmListThroughTheHost)
{
    const ReportPluginList reports = ReadReportPlugins(programPlugins());
    ASSERT_EQ(reports.entries.size(), 1);
    QString caption;
    // The dialog is picked by its class name at run time, and the cast only asks for a QDialog.
    // The timer keeps polling until that window is up, so other modal windows are passed over.
    filmfixture::whenModal<QDialog>(
        [&](QDialog& preview) {
            caption = preview.windowTitle();
            preview.reject();
        },
        "QPrintPreviewDialog");
    ShowReport(programPlugins(), reports.entries[0], 1, [] { return filmfixture::disks(); });
    EXPECT_EQ(caption, QStringLiteral("List of movies (Full) (Numeric)"));
    try {
        // Indexes run from 0 to 3, so 4 is the first bad one; the plug-in's error text must reach
        // the caller through the host unchanged.
        ShowReport(programPlugins(), reports.entries[0], 4, [] { return filmfixture::disks(); });
        ADD_FAILURE();
    } catch (const tarnell::Error& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Index not found!"));
    }
}
