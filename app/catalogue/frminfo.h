#pragma once

#include <QWidget>

class QLabel;

// The small "please wait" window shown while the catalogue is compacted: no
// control box, not in the task bar, centred on its owner. Not a counted dialog.
class frmInfo : public QWidget {
    Q_OBJECT
public:
    // The one window, made when first needed (hidden until shown).
    static frmInfo* load(QWidget* owner = nullptr);
    static frmInfo* loaded(); // nullptr when not loaded
    static void unload();

    QLabel* Label1;

private:
    explicit frmInfo(QWidget* owner);
};
