#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class ProgressPicture;

// The window a conversion of a catalogue made by the Windows version shows:
// what is converted, the step under way, the bar and Cancel. Modal to the
// application while it is shown (the input block of the conversion lets its
// clicks through); Cancel, Esc and closing the window all ask to cancel. Not a
// counted dialog: the conversion's input block counts.
class frmConvert : public QWidget {
    Q_OBJECT
public:
    explicit frmConvert(const QString& catalogue, QWidget* owner = nullptr);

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
