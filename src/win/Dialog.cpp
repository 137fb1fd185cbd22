#include "win/Dialog.h"

#include "win/DataExchange.h"
#include "win/GroupFrame.h"
#include "win/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QTimerEvent>
#include <QWheelEvent>

namespace win {
namespace {

QFont DialogFont(const DialogTemplate& dialogTemplate)
{
    // The desktop's logical shell font is not a real family here: use the system's general font
    // family at the template's point size.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (!dialogTemplate.fontFamily.isEmpty() && dialogTemplate.fontFamily != QLatin1String("MS Shell Dlg"))
        font.setFamily(dialogTemplate.fontFamily);
    font.setPointSize(dialogTemplate.fontPointSize > 0 ? dialogTemplate.fontPointSize : 8);
    return font;
}

bool IsPointerOrKeyEvent(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return true;
    default: return false;
    }
}

} // namespace

Dialog::Dialog(DialogTemplate dialogTemplate, QWidget* parent)
    : QDialog(parent), dialogTemplate(std::move(dialogTemplate))
{
}

Dialog::~Dialog()
{
    for (const auto& [id, qtId] : timers)
        killTimer(qtId);
}

void Dialog::SetOwnerDrawFactory(OwnerDrawFactory factory)
{
    ownerDrawFactory = std::move(factory);
}

bool Dialog::Create()
{
    if (created)
        return true;
    setFont(DialogFont(dialogTemplate));
    baseUnits = BaseUnitsOf(font());
    setWindowTitle(dialogTemplate.caption);
    if (dialogTemplate.resizable) {
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
            Qt::WindowCloseButtonHint);
    }
    std::vector<QWidget*> groupBoxes;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = BuildControl(control);
        if (control.kind == ControlKind::GroupBox)
            groupBoxes.push_back(widget);
        if (control.id != kNoId)
            items[control.id] = widget;
    }
    // Frames are drawn behind what they group, whatever their place in the table.
    for (QWidget* box : groupBoxes)
        box->lower();
    resize(DluToPixels(dialogTemplate.size, baseUnits));
    WatchTree(this);
    created = true;
    return OnInitDialog();
}

QWidget* Dialog::BuildControl(const ControlTemplate& control)
{
    QWidget* widget = nullptr;
    switch (control.kind) {
    case ControlKind::StaticText: {
        auto* label = new QLabel(control.caption, this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        widget = label;
        break;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(control.caption, this);
        edit->setReadOnly(control.style & StyleReadOnly);
        widget = edit;
        break;
    }
    case ControlKind::PushButton:
    case ControlKind::OwnerDrawButton: {
        QPushButton* button = nullptr;
        if (control.kind == ControlKind::OwnerDrawButton && ownerDrawFactory)
            button = ownerDrawFactory(this, control);
        if (!button)
            button = new QPushButton(this);
        if (button->parentWidget() != this)
            button->setParent(this);
        button->setText(control.caption);
        // Enter presses only the button the template names as default.
        button->setAutoDefault(control.style & StyleDefaultButton);
        button->setDefault(control.style & StyleDefaultButton);
        widget = button;
        break;
    }
    case ControlKind::CheckBox: widget = new QCheckBox(control.caption, this); break;
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(this);
        combo->setEditable(!(control.style & StyleDropDownList));
        for (const QString& item : control.items)
            combo->addItem(item, QVariant::fromValue<qint64>(0));
        combo->setCurrentIndex(-1);
        widget = combo;
        break;
    }
    case ControlKind::GroupBox: widget = new GroupFrame(control.caption, this); break;
    }

    QRect rect = DluToPixels(control.rect, baseUnits);
    if (control.kind == ControlKind::ComboBox) {
        // The template's height is that of the dropped-down list; the closed box is as tall as
        // its font needs.
        rect.setHeight(widget->sizeHint().height());
    } else if (rect.width() <= 0 || rect.height() <= 0) {
        rect.setSize(widget->sizeHint());
    }
    widget->setGeometry(rect);
    if (control.style & StyleDisabled)
        widget->setEnabled(false);
    if (control.style & StyleHidden)
        widget->setHidden(true);

    const int id = control.id;
    if (id != kNoId) {
        widget->setProperty("controlId", id);
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            connect(button, &QAbstractButton::clicked, this, [this, id] { DispatchCommand(id); });
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            connect(combo, &QComboBox::activated, this, [this, id] {
                auto handler = selChangeHandlers.find(id);
                if (handler != selChangeHandlers.end() && handler->second)
                    handler->second();
            });
        }
    }
    return widget;
}

int Dialog::DoModal()
{
    Create();
    return exec();
}

void Dialog::EndDialog(int result)
{
    for (const auto& [id, qtId] : timers)
        killTimer(qtId);
    timers.clear();
    QDialog::done(result);
}

// --- Controls ------------------------------------------------------------------------------

QWidget* Dialog::GetItem(int id) const
{
    auto found = items.find(id);
    return found == items.end() ? nullptr : found->second.data();
}

int Dialog::GetItemId(const QObject* widget) const
{
    for (const QObject* object = widget; object && object != this; object = object->parent()) {
        for (const auto& [id, item] : items) {
            if (item == object)
                return id;
        }
    }
    return kNoId;
}

void Dialog::RegisterItem(int id, QWidget* widget)
{
    if (widget) {
        items[id] = widget;
        WatchTree(widget);
    } else {
        items.erase(id);
    }
}

QRect Dialog::GetItemRect(int id) const
{
    QWidget* widget = GetItem(id);
    if (!widget)
        return {};
    if (widget->parentWidget() == this)
        return widget->geometry();
    return QRect(widget->mapTo(this, QPoint(0, 0)), widget->size());
}

void Dialog::SetItemText(int id, const QString& text)
{
    if (DeferToWindowThread([this, id, text] { SetItemText(id, text); }))
        return;
    QWidget* widget = GetItem(id);
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (auto* box = qobject_cast<QGroupBox*>(widget))
        box->setTitle(text);
    else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->isEditable())
        combo->setEditText(text);
    else if (widget)
        widget->setWindowTitle(text);
}

QString Dialog::GetItemText(int id) const
{
    QWidget* widget = GetItem(id);
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget))
        return box->title();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    return widget ? widget->windowTitle() : QString();
}

void Dialog::EnableItem(int id, bool enable)
{
    if (DeferToWindowThread([this, id, enable] { EnableItem(id, enable); }))
        return;
    if (QWidget* widget = GetItem(id))
        widget->setEnabled(enable);
}

bool Dialog::IsItemEnabled(int id) const
{
    QWidget* widget = GetItem(id);
    return widget && widget->isEnabled();
}

void Dialog::ShowItem(int id, bool show)
{
    if (DeferToWindowThread([this, id, show] { ShowItem(id, show); }))
        return;
    if (QWidget* widget = GetItem(id))
        widget->setHidden(!show);
}

bool Dialog::IsItemShown(int id) const
{
    QWidget* widget = GetItem(id);
    return widget && !widget->isHidden();
}

void Dialog::CheckItem(int id, bool checked)
{
    if (DeferToWindowThread([this, id, checked] { CheckItem(id, checked); }))
        return;
    if (auto* button = GetItemAs<QAbstractButton>(id)) {
        button->setCheckable(true);
        button->setChecked(checked);
    }
}

bool Dialog::IsItemChecked(int id) const
{
    auto* button = GetItemAs<QAbstractButton>(id);
    return button && button->isChecked();
}

void Dialog::FocusItem(int id)
{
    if (DeferToWindowThread([this, id] { FocusItem(id); }))
        return;
    if (QWidget* widget = GetItem(id)) {
        widget->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            edit->selectAll();
    }
}

int Dialog::ComboAddString(int id, const QString& text, qint64 itemData)
{
    if (DeferToWindowThread([this, id, text, itemData] { ComboAddString(id, text, itemData); }))
        return -1;
    auto* combo = GetItemAs<QComboBox>(id);
    if (!combo)
        return -1;
    combo->addItem(text, QVariant::fromValue<qint64>(itemData));
    return combo->count() - 1;
}

void Dialog::ComboResetContent(int id)
{
    if (DeferToWindowThread([this, id] { ComboResetContent(id); }))
        return;
    if (auto* combo = GetItemAs<QComboBox>(id))
        combo->clear();
}

void Dialog::ComboSetCurSel(int id, int index)
{
    if (DeferToWindowThread([this, id, index] { ComboSetCurSel(id, index); }))
        return;
    if (auto* combo = GetItemAs<QComboBox>(id))
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void Dialog::ComboSetItemData(int id, int index, qint64 itemData)
{
    if (DeferToWindowThread([this, id, index, itemData] { ComboSetItemData(id, index, itemData); }))
        return;
    if (auto* combo = GetItemAs<QComboBox>(id); combo && index >= 0 && index < combo->count())
        combo->setItemData(index, QVariant::fromValue<qint64>(itemData));
}

int Dialog::ComboGetCount(int id) const
{
    auto* combo = GetItemAs<QComboBox>(id);
    return combo ? combo->count() : 0;
}

int Dialog::ComboGetCurSel(int id) const
{
    auto* combo = GetItemAs<QComboBox>(id);
    return combo ? combo->currentIndex() : -1;
}

qint64 Dialog::ComboGetItemData(int id, int index) const
{
    auto* combo = GetItemAs<QComboBox>(id);
    if (!combo || index < 0 || index >= combo->count())
        return -1;
    return combo->itemData(index).value<qint64>();
}

QString Dialog::ComboGetItemText(int id, int index) const
{
    auto* combo = GetItemAs<QComboBox>(id);
    return combo ? combo->itemText(index) : QString();
}

// --- Messages ------------------------------------------------------------------------------

void Dialog::OnMessage(unsigned message, MessageHandler handler)
{
    messageHandlers[message] = std::move(handler);
}

bool Dialog::IsWindowThread() const
{
    return QThread::currentThread() == thread();
}

qintptr Dialog::Dispatch(unsigned message, quintptr wParam, qintptr lParam)
{
    auto handler = messageHandlers.find(message);
    if (handler == messageHandlers.end() || !handler->second)
        return 0;
    return handler->second(wParam, lParam);
}

void Dialog::PostMessage(unsigned message, quintptr wParam, qintptr lParam)
{
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { Dispatch(message, wParam, lParam); }, Qt::QueuedConnection);
}

qintptr Dialog::SendMessage(unsigned message, quintptr wParam, qintptr lParam)
{
    if (!IsWindowThread()) {
        PostMessage(message, wParam, lParam);
        return 0;
    }
    return Dispatch(message, wParam, lParam);
}

void Dialog::RunOnWindowThread(std::function<void()> work)
{
    if (!work)
        return;
    if (IsWindowThread())
        work();
    else
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void Dialog::OnCommand(int id, std::function<void()> handler)
{
    commandHandlers[id] = std::move(handler);
}
void Dialog::OnSelChange(int id, std::function<void()> handler)
{
    selChangeHandlers[id] = std::move(handler);
}
void Dialog::OnKillFocus(int id, std::function<void()> handler)
{
    killFocusHandlers[id] = std::move(handler);
}

void Dialog::DispatchCommand(int id)
{
    auto handler = commandHandlers.find(id);
    if (handler != commandHandlers.end() && handler->second)
        handler->second();
}

// --- Timers --------------------------------------------------------------------------------

unsigned Dialog::SetTimer(unsigned id, unsigned periodMs)
{
    if (id == 0)
        return 0;
    if (DeferToWindowThread([this, id, periodMs] { SetTimer(id, periodMs); }))
        return id;
    auto existing = timers.find(id);
    if (existing != timers.end())
        killTimer(existing->second);
    const int qtId = startTimer(static_cast<int>(periodMs));
    if (qtId == 0) {
        timers.erase(id);
        return 0;
    }
    timers[id] = qtId;
    return id;
}

bool Dialog::KillTimer(unsigned id)
{
    if (DeferToWindowThread([this, id] { KillTimer(id); }))
        return true;
    auto existing = timers.find(id);
    if (existing == timers.end())
        return false;
    killTimer(existing->second);
    timers.erase(existing);
    return true;
}

bool Dialog::HasTimer(unsigned id) const
{
    return timers.count(id) != 0;
}

void Dialog::timerEvent(QTimerEvent* event)
{
    for (const auto& [id, qtId] : timers) {
        if (qtId == event->timerId()) {
            OnTimer(id);
            return;
        }
    }
    QDialog::timerEvent(event);
}

void Dialog::SetMinTrackSize(const QSize& size)
{
    setMinimumSize(size);
}

// --- Data exchange -------------------------------------------------------------------------

bool Dialog::UpdateData(bool saveAndValidate)
{
    DataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

// --- Overridables --------------------------------------------------------------------------

bool Dialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void Dialog::DoDataExchange(DataExchange&)
{
}
bool Dialog::PreFilter(QWidget*, QEvent*)
{
    return false;
}
void Dialog::OnTimer(unsigned)
{
}
void Dialog::OnSize(SizeType, int, int)
{
}
void Dialog::OnClose()
{
    EndDialog(IdCancel);
}

void Dialog::OnOK()
{
    if (UpdateData(true))
        EndDialog(IdOk);
}

void Dialog::OnCancel()
{
    EndDialog(IdCancel);
}

void Dialog::accept()
{
    OnOK();
}
void Dialog::reject()
{
    OnCancel();
}

void Dialog::closeEvent(QCloseEvent* event)
{
    // The close box: the dialog decides. It stays open unless OnClose ended it.
    event->ignore();
    OnClose();
    if (!isVisible())
        event->accept();
}

void Dialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!isMinimized())
        OnSize(isMaximized() ? SizeType::Maximized : SizeType::Restored, width(), height());
}

void Dialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        OnSize(SizeType::Minimized, 0, 0);
}

// --- Pre-filter ----------------------------------------------------------------------------

void Dialog::WatchTree(QObject* object)
{
    object->removeEventFilter(this);
    object->installEventFilter(this);
    for (QObject* child : object->children()) {
        if (child->isWidgetType())
            WatchTree(child);
    }
}

Dialog::InputSignature Dialog::SignatureOf(const QEvent* event)
{
    InputSignature signature;
    signature.type = event->type();
    if (const auto* input = dynamic_cast<const QInputEvent*>(event))
        signature.timestamp = input->timestamp();
    if (const auto* key = dynamic_cast<const QKeyEvent*>(event)) {
        signature.keyOrButton = key->key();
    } else if (const auto* mouse = dynamic_cast<const QMouseEvent*>(event)) {
        signature.keyOrButton = mouse->button();
        signature.globalPosition = mouse->globalPosition();
    } else if (const auto* wheel = dynamic_cast<const QWheelEvent*>(event)) {
        signature.globalPosition = wheel->globalPosition();
    }
    return signature;
}

bool Dialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child && child->isWidgetType())
            WatchTree(child);
        return false;
    }
    if (event->type() == QEvent::FocusOut && !killFocusHandlers.empty()) {
        const int id = GetItemId(watched);
        auto handler = killFocusHandlers.find(id);
        if (handler != killFocusHandlers.end() && handler->second && GetItem(id) == watched)
            handler->second();
        return false;
    }
    if (!created || !watched->isWidgetType() || !IsPointerOrKeyEvent(event))
        return false;
    auto* target = static_cast<QWidget*>(watched);
    const InputSignature signature = SignatureOf(event);
    if (signature == lastFiltered && lastFilteredTarget && lastFilteredTarget != target &&
        target->isAncestorOf(lastFilteredTarget))
        return false; // the same input, passed on to a parent
    lastFiltered = signature;
    lastFilteredTarget = target;
    return PreFilter(static_cast<QWidget*>(watched), event);
}

} // namespace win
