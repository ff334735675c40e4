#pragma once

#include "platform/core/programend.h"

#include <QObject>

class frmMain;

// How the desktop ends the program. SIGTERM, SIGHUP and SIGINT (logout,
// shutdown, kill, Ctrl+C in the terminal) and a request to quit while the
// main window is up (the session manager's last word at logout) end it
// through frmMain::EndSession; the session manager's requests to save before
// logout save the settings and the favourites at once.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(frmMain& main);
    ~SessionEnd() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmMain& main_;
    tarnell::programend::EndSignals signals_;
};
