#include "win/Application.h"

#include <QApplication>
#include <QLocale>

#include <clocale>

namespace win {
namespace {
Application* instance = nullptr;
}

Application::Application()
{
    instance = this;
}

Application::~Application()
{
    if (instance == this)
        instance = nullptr;
}

Application* Application::Instance()
{
    return instance;
}

void Application::UseCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

void Application::InitApplication(const QString& displayName)
{
    UseCNumericLocale();
    QApplication::setApplicationDisplayName(displayName);
    // A modal main window ends the program itself; closing it must not depend on the last-window
    // rule while a message box is still open.
    QApplication::setQuitOnLastWindowClosed(false);
}

void Application::SetSettingsKey(const QString& key)
{
    settingsKey = key;
    QCoreApplication::setOrganizationName(key);
}

} // namespace win
