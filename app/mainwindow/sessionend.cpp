#include "app/mainwindow/sessionend.h"

#include "app/mainwindow/frmmain.h"

#include <QEvent>
#include <QGuiApplication>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

SessionEnd::SessionEnd(frmMain& main) : main_(main)
{
    connect(&signals_, &tarnell::programend::EndSignals::received, this, [this](int) { main_.EndSession(); });
#if QT_CONFIG(sessionmanager)
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { main_.SaveSession(); });
        connect(app, &QGuiApplication::saveStateRequest, this, [this](QSessionManager&) { main_.SaveSession(); });
    }
#endif
    QCoreApplication::instance()->installEventFilter(this);
}

SessionEnd::~SessionEnd()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool SessionEnd::eventFilter(QObject* watched, QEvent* event)
{
    // Qt also asks itself to quit once the last window has closed: only while
    // the main window is up is it someone asking the program to end.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !main_.unloaded()
        && !main_.endRequested()) {
        main_.EndSession();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
