#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

// The bar of the progress window: a white box with the text centred in it and
// a dark blue bar over it; where the bar covers the black text the text shows
// white (the pen merged with the inverse of the screen). The drawing is kept in
// an image, so it survives being covered.
class ProgressPicture : public QWidget {
    Q_OBJECT
public:
    explicit ProgressPicture(QWidget* parent = nullptr);

    // Draws the text and a bar reaching percent (0 to 100) of the width.
    void draw(float percent, const QString& text);

    const QImage& image() const { return image_; }
    const QString& text() const { return text_; }

    static QColor fillColor() { return QColor(0, 0, 0x80); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();

    QImage image_;
    QString text_;
    float percent_ = 0;
};

// The window the schema upgrade shows while it copies the file, rebuilds
// tables and fills the file extensions: an explanation, what is being handled
// and the bar. No buttons and no control box; not a counted dialog. One at a
// time, made by load() and gone after unload().
class frmProgress : public QWidget {
    Q_OBJECT
public:
    static frmProgress* load(QWidget* owner = nullptr);
    static frmProgress* loaded(); // nullptr when not loaded
    static void unload();
    // True while the window is loaded.
    static bool ProgressShown() { return loaded() != nullptr; }

    // Draws the bar with the text and the percentage, lets pending window
    // messages run and brings the window to the front.
    void ShowProgress(float percent, const QString& text);

    QLabel* LB1;
    QLabel* LB2;
    ProgressPicture* PicProgress;

private:
    explicit frmProgress(QWidget* owner);
};

namespace tarnell::catalogue {

// What the bar shows: the text, " (", the percentage with two decimals and "% done)".
QString progressBarText(float percent, const QString& text);
// "Updating File 001 of 1,234": both numbers with at least three digits and
// the thousands grouped as the user's locale groups them.
QString fillProgressText(qint64 row, qint64 total);
// "Copying row 20,000 of 450,000": a table being rebuilt, numbers as above.
QString rebuildProgressText(qint64 rows, qint64 total);
// "Writing row 20,000 of 450,000": a disk's folders exported, numbers as above.
QString exportProgressText(qint64 rows, qint64 total);
// "Copying 12.5 MB of 100 MB" (the program's byte texts): the copy made
// before an upgrade.
QString copyProgressText(qint64 bytes, qint64 total);

} // namespace tarnell::catalogue
