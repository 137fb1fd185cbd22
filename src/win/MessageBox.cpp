#include "win/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <mutex>

namespace win {
namespace {

// Guards `handler`: it may be replaced on the GUI thread while another thread posts a box.
std::mutex handlerMutex;
MessageBoxHandler handler;

int ShowNow(const MessageBoxRequest& request)
{
    MessageBoxHandler current;
    {
        std::lock_guard lock(handlerMutex);
        current = handler;
    }
    if (current)
        return current(request);

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (request.flags & 0xF0) {
    case MbIconError: icon = QMessageBox::Critical; break;
    case MbIconQuestion: icon = QMessageBox::Question; break;
    case MbIconWarning: icon = QMessageBox::Warning; break;
    case MbIconInformation: icon = QMessageBox::Information; break;
    default: break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (request.flags & 0x0F) {
    case MbOkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MbYesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    default: break;
    }
    QMessageBox box(icon, request.caption, request.text, buttons, request.owner);
    switch (box.exec()) {
    case QMessageBox::Cancel: return IdCancel;
    case QMessageBox::Yes: return IdYes;
    case QMessageBox::No: return IdNo;
    default: return IdOk;
    }
}

} // namespace

int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags)
{
    MessageBoxRequest request{owner, text, caption, flags};
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QPointer<QWidget> guardedOwner(owner);
        QMetaObject::invokeMethod(
            app,
            [request, guardedOwner]() mutable {
                request.owner = guardedOwner.data();
                ShowNow(request);
            },
            Qt::QueuedConnection);
        return IdOk;
    }
    return ShowNow(request);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler newHandler)
{
    std::lock_guard lock(handlerMutex);
    MessageBoxHandler previous = std::move(handler);
    handler = std::move(newHandler);
    return previous;
}

} // namespace win
