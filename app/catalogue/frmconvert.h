#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class ProgressPicture;

// A window that shows long work under way: what is being done, the step
// under way, the bar and Cancel. Modal to the application while it is shown
// (the work's input block lets its clicks through); Cancel, Esc and closing the
// window all ask to cancel. Not a counted dialog: the work's input block counts.
class WorkProgress : public QWidget {
    Q_OBJECT
public:
    WorkProgress(const QString& title, const QString& explanation, QWidget* owner = nullptr);

    // The step under way ("Reading table PATHS") and the bar (0 to 100).
    void setStep(const QString& step);
    void showProgress(float percent, const QString& text);
    // Cancel is offered only while the work can stop.
    void setCancellable(bool cancellable);

    bool cancelRequested() const { return cancelRequested_; }

    QLabel* LB1;
    QLabel* LB2;
    ProgressPicture* PicProgress;
    QPushButton* cmdCancel;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void requestCancel();
    bool cancelRequested_ = false;
};

// The window a conversion of a catalogue made by the Windows version shows:
// what is converted, the step under way, the bar and Cancel.
class frmConvert : public WorkProgress {
    Q_OBJECT
public:
    explicit frmConvert(const QString& catalogue, QWidget* owner = nullptr);
};
