#include "app/QuorvisApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qtApplication(argc, argv);
    QuorvisApp app;
    app.StartUp();
    return 0;
}
