#include "app/mainwindow/startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return StartUp::Main(QApplication::arguments());
}
