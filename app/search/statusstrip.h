#pragma once

#include <QString>
#include <QWidget>

// The strip under the result list: a line of text, and while a long task runs
// a progress bar drawn over it (the bar ORs its blue with the inverse of what
// is under it, so the text shows light through the bar).
class StatusStrip : public QWidget {
    Q_OBJECT
public:
    explicit StatusStrip(QWidget* parent = nullptr);

    void clear();
    // Prints the text from the top left corner, without a bar.
    void print(const QString& text);
    // The text and a bar percent wide (0 to 100).
    void showProcess(const QString& text, double percent);

    const QString& text() const { return text_; }
    double percent() const { return percent_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString text_;
    double percent_ = 0;
};
