#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

// The two drawn parts of the scanning window: the small animation in its band
// and the progress text.

// A spinning disc, drawn a frame at a time while it plays.
class ScanAnimation : public QWidget {
    Q_OBJECT
public:
    explicit ScanAnimation(QWidget* parent = nullptr);

    void Play();
    void Stop();
    bool isPlaying() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QTimer timer_;
    int frame_ = 0;
};

// The nine lines of the progress text. Setting the state only asks for a
// repaint; the lines are drawn when the window next paints, so a walk that
// reports thousands of items a second costs no drawing per item.
class ProgressDisplay : public QWidget {
    Q_OBJECT
public:
    explicit ProgressDisplay(QWidget* parent = nullptr);

    void setProgress(const QString& folderPath, const QString& name, qint64 folders, qint64 files, double bytes);
    // The counts alone; the item shown stays.
    void setCounts(qint64 folders, qint64 files, double bytes);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString path_;
    QString name_;
    qint64 folders_ = 0;
    qint64 files_ = 0;
    double bytes_ = 0;
};
