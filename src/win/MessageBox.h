#pragma once
// Message boxes. Tests (and anything else that must not block on a modal box) can install a
// handler that receives every request instead of the box being shown.
#include <QString>

#include <functional>

class QWidget;

namespace win {

enum MessageBoxFlags : unsigned {
    MbOk = 0x0,
    MbOkCancel = 0x1,
    MbYesNo = 0x4,
    MbIconError = 0x10,
    MbIconQuestion = 0x20,
    MbIconWarning = 0x30,
    MbIconInformation = 0x40,
};

enum MessageBoxResult : int { IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7 };

struct MessageBoxRequest {
    QWidget* owner = nullptr;
    QString text;
    QString caption;
    unsigned flags = MbOk;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Shows a modal message box and returns the button pressed. Called from a thread other than the
// GUI thread, the box is posted to the GUI thread and IdOk is returned at once (no thread waits
// for the operator there).
int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags = MbOk);

// Replaces the box by a handler (an empty handler restores the real box). Returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace win
