// quorvis-player: the window, opening the file given on the command line, or with --export a
// headless export (see player/Cli.h). An export runs without a display: a PNG, which draws text,
// on Qt's offscreen platform, every other kind without a GUI at all.
#include "player/Cli.h"
#include "player/PlayerWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    if (player::IsExportCommand(arguments)) {
        const int png = arguments.indexOf(QStringLiteral("png"));
        const bool picture = png > 0 && arguments[png - 1] == QLatin1String("--export");
        std::unique_ptr<QCoreApplication> app;
        if (picture) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            app = std::make_unique<QGuiApplication>(argc, argv);
        } else {
            app = std::make_unique<QCoreApplication>(argc, argv);
        }
        return player::ExportMain(arguments, stderr);
    }

    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(player::Usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvis Player"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvis.Player")); // its entry's name and icon
    player::PlayerWindow window;
    window.show();
    for (const QString& a : arguments) {
        if (!a.startsWith(QLatin1Char('-'))) {
            window.Open(a);
            break;
        }
    }
    return app.exec();
}
