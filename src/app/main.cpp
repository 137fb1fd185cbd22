#include "app/QuorvisApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qtApplication(argc, argv);
    // Ties the windows to the installed desktop entry (its name and icon in docks and task bars).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvis.Quorvis"));
    QuorvisApp app;
    app.StartUp();
    return 0;
}
