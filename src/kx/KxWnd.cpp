#include "kx/KxWnd.h"

#include <QDialog>
#include <QEventLoop>
#include <QVariant>

KxWnd::~KxWnd()
{
    delete widget.data();
}

void KxWnd::SetTitle(const KxString& text)
{
    title = text;
    if (widget)
        widget->setWindowTitle(QString::fromStdString(title.GetUnicode()));
}

KxResult KxWnd::Create(QWidget* parent, int controlId)
{
    if (widget)
        return {KxResult::Failed, "Window exists already"};
    QWidget* w = CreateWidget(parent);
    if (!w)
        return {KxResult::Failed, "Cannot create the window"};
    widget = w;
    w->setProperty("controlId", controlId);
    w->setWindowTitle(QString::fromStdString(title.GetUnicode()));
    w->show();
    return KxResult::OK();
}

void KxWnd::SetPosition(const QRect& rect)
{
    if (widget)
        widget->setGeometry(rect);
}

QRect KxWnd::GetPosition() const
{
    return widget ? widget->geometry() : QRect();
}

QWidget* KxWnd::GetHandle() const
{
    return widget.data();
}

void KxWnd::Close()
{
    if (!widget)
        return;
    QWidget* w = widget.data();
    widget = nullptr;
    w->close();
    delete w;
}

QWidget* KxWnd::EnsureWidget(QWidget* owner)
{
    if (!widget)
        widget = CreateWidget(owner);
    return widget.data();
}

KxResult KxWnd::ShowModal(QWidget* owner)
{
    QWidget* w = EnsureWidget(owner);
    if (!w)
        return {KxResult::Failed, "Cannot create the window"};
    w->setWindowFlag(Qt::Window, true);
    w->setWindowTitle(QString::fromStdString(title.GetUnicode()));
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
        const int code = dialog->exec();
        return code == QDialog::Accepted ? KxResult::OK() : KxResult(KxResult::Cancelled);
    }
    w->setWindowModality(Qt::ApplicationModal);
    w->setAttribute(Qt::WA_DeleteOnClose);
    QEventLoop loop;
    QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    w->show();
    loop.exec();
    return KxResult::OK();
}

KxResult KxWnd::ShowModeless(QWidget* owner)
{
    QWidget* w = EnsureWidget(owner);
    if (!w)
        return {KxResult::Failed, "Cannot create the window"};
    // A window of its own (owned by `owner`), deleted when the operator closes it.
    w->setWindowFlag(Qt::Window, true);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(QString::fromStdString(title.GetUnicode()));
    w->show();
    return KxResult::OK();
}
