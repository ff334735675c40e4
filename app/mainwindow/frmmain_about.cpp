// The main window's part of the splash and the About box.

#include "app/about/frmsplash.h"
#include "app/mainwindow/frmmain.h"
#include "app/shared/shared.h"

void frmMain::mnuAbout_Click()
{
    if (MainState::AboutShowing)
        return;
    MainState::AboutMode = true;
    frmSplash about(this);
    about.exec();
}

frmSplash* frmMain::splashWindow() const { return static_cast<frmSplash*>(splash_.data()); }

void frmMain::RmSplashTimer_Timer()
{
    RmSplashTimer.stop();
    if (frmSplash* splash = splashWindow())
        splash->Rm();
}
