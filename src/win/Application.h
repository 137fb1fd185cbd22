#pragma once
// The application object of the windowing layer: its start-up runs the program's main window.
// A QApplication must exist before it is used.
#include <QString>

class QWidget;

namespace win {

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The program's start-up. Returns true when a message loop is to follow, false when the
    // program has done its work (a modal main window has already run).
    virtual bool StartUp() = 0;

    // The running application, or nullptr.
    static Application* Instance();

    QWidget* MainWindow() const { return mainWindow; }
    // The name under which the program's settings would be kept. Nothing is read or written.
    const QString& SettingsKey() const { return settingsKey; }

    // Numbers are read and written with a decimal point whatever the desktop's language: Qt takes
    // the numeric locale from the environment, and every readout, dialog, log line and file of the
    // program formats and parses numbers with the C library. Called by InitApplication; call again
    // after anything that resets the locale.
    static void UseCNumericLocale();

protected:
    // The layer's own start-up: application name, styles of the standard controls, C numbers.
    void InitApplication(const QString& displayName);
    void SetSettingsKey(const QString& key);
    void SetMainWindow(QWidget* window) { mainWindow = window; }

private:
    QWidget* mainWindow = nullptr;
    QString settingsKey;
};

} // namespace win
