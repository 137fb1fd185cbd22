#pragma once
// A dialog built from a DialogTemplate, with its controls reached by numeric id, posted and sent
// messages, window timers, a pre-filter of mouse and key events, data exchange and a minimum size.
//
// Threads: the dialog belongs to the thread that created it (the window thread). Every control
// update, timer change and posted message may be called from any thread: off the window thread it
// is queued to the window thread and the caller returns at once, without waiting. Reads of control
// state (texts, selections, checks) are for the window thread only.
#include "win/DialogTemplate.h"
#include "win/DialogUnits.h"

#include <QDialog>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <map>
#include <unordered_map>

class QPushButton;

namespace win {

class DataExchange;

enum class SizeType { Restored, Minimized, Maximized };

class Dialog : public QDialog {
    Q_OBJECT
public:
    explicit Dialog(DialogTemplate dialogTemplate, QWidget* parent = nullptr);
    ~Dialog() override;

    // Builds owner-drawn buttons (the control kind OwnerDrawButton). Without a factory they are
    // plain push buttons. Set before Create.
    using OwnerDrawFactory = std::function<QPushButton*(QWidget* parent, const ControlTemplate& control)>;
    void SetOwnerDrawFactory(OwnerDrawFactory factory);

    // Builds the controls, sizes the window and runs OnInitDialog. Does nothing the second time.
    // Returns OnInitDialog's result.
    bool Create();
    // True once Create has built the controls.
    bool HasHandle() const { return created; }
    // Creates the dialog when needed and runs it modally; returns the result given to EndDialog.
    int DoModal();
    void EndDialog(int result);

    const DialogTemplate& Template() const { return dialogTemplate; }
    BaseUnits DialogBaseUnits() const { return baseUnits; }
    QRect MapDialogRect(const QRect& dlu) const { return DluToPixels(dlu, baseUnits); }

    // --- Controls by id ---------------------------------------------------------------------
    QWidget* GetItem(int id) const;
    template<class T> T* GetItemAs(int id) const { return qobject_cast<T*>(GetItem(id)); }
    // The id of `widget` or of the control that contains it; kNoId when none.
    int GetItemId(const QObject* widget) const;
    // Makes a widget that was not built from the template (an embedded window) reachable by id.
    void RegisterItem(int id, QWidget* widget);
    // The control's rectangle in the dialog's client coordinates; a null rectangle when missing.
    QRect GetItemRect(int id) const;

    void SetItemText(int id, const QString& text);
    QString GetItemText(int id) const;
    void EnableItem(int id, bool enable);
    bool IsItemEnabled(int id) const;
    void ShowItem(int id, bool show);
    bool IsItemShown(int id) const; // shown as far as the control itself is concerned
    void CheckItem(int id, bool checked);
    bool IsItemChecked(int id) const;
    void FocusItem(int id);

    // Combo boxes. Every entry carries a 64-bit item datum. ComboAddString returns the new index
    // (-1 when there is no such combo box, or when posted from another thread).
    int ComboAddString(int id, const QString& text, qint64 itemData = 0);
    void ComboResetContent(int id);
    void ComboSetCurSel(int id, int index); // -1 clears the selection
    void ComboSetItemData(int id, int index, qint64 itemData);
    int ComboGetCount(int id) const;
    int ComboGetCurSel(int id) const;
    qint64 ComboGetItemData(int id, int index) const;
    QString ComboGetItemText(int id, int index) const;

    // --- Messages ---------------------------------------------------------------------------
    using MessageHandler = std::function<qintptr(quintptr wParam, qintptr lParam)>;
    // The message table: the handler of a numeric message.
    void OnMessage(unsigned message, MessageHandler handler);
    // Queues the message to the window thread; any thread.
    void PostMessage(unsigned message, quintptr wParam = 0, qintptr lParam = 0);
    // Runs the handler at once on the window thread and returns its result. Called from another
    // thread, the message is posted instead and 0 is returned.
    qintptr SendMessage(unsigned message, quintptr wParam = 0, qintptr lParam = 0);
    // Runs `work` now on the window thread, or queues it there from another thread.
    void RunOnWindowThread(std::function<void()> work);
    bool IsWindowThread() const;

    // Commands of controls: a click of a button or check box, a selection change of a combo box
    // made by the operator, the loss of the keyboard focus.
    void OnCommand(int id, std::function<void()> handler);
    void OnSelChange(int id, std::function<void()> handler);
    void OnKillFocus(int id, std::function<void()> handler);
    // Runs the command handler of `id` as if the control had been clicked.
    void DispatchCommand(int id);

    // --- Timers -----------------------------------------------------------------------------
    // Starts (or restarts) timer `id` with a period in ms; returns `id`, or 0 for id 0.
    unsigned SetTimer(unsigned id, unsigned periodMs);
    bool KillTimer(unsigned id);
    bool HasTimer(unsigned id) const;

    // The smallest client size the operator can drag the window to.
    void SetMinTrackSize(const QSize& size);

    // Data exchange: runs DoDataExchange to load the controls (false) or to read and validate
    // them (true). Returns false when a value was refused (the operator has been told).
    bool UpdateData(bool saveAndValidate = true);

protected:
    // Initialisation, after the controls exist. The default loads the controls by data exchange.
    virtual bool OnInitDialog();
    // Control binding and data exchange.
    virtual void DoDataExchange(DataExchange& dx);
    // Sees every mouse and key event of the dialog and its controls before they do. Returning
    // true consumes the event.
    virtual bool PreFilter(QWidget* target, QEvent* event);
    virtual void OnTimer(unsigned id);
    // Size changes of the client area (0 × 0 with Minimized when the window is minimised).
    virtual void OnSize(SizeType type, int cx, int cy);
    // The window's close box. The default ends the dialog with IdCancel.
    virtual void OnClose();
    // Enter on a default button: validate and end with IdOk. Escape: end with IdCancel.
    virtual void OnOK();
    virtual void OnCancel();

    void accept() override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Queues `work` to the window thread when called from another thread; true when queued.
    template<class Work> bool DeferToWindowThread(Work&& work)
    {
        if (IsWindowThread())
            return false;
        QMetaObject::invokeMethod(this, std::forward<Work>(work), Qt::QueuedConnection);
        return true;
    }
    QWidget* BuildControl(const ControlTemplate& control);
    void WatchTree(QObject* object);
    qintptr Dispatch(unsigned message, quintptr wParam, qintptr lParam);

    DialogTemplate dialogTemplate;
    OwnerDrawFactory ownerDrawFactory;
    BaseUnits baseUnits;
    bool created = false;
    bool ending = false;
    std::unordered_map<int, QPointer<QWidget>> items;
    std::unordered_map<unsigned, MessageHandler> messageHandlers;
    std::unordered_map<int, std::function<void()>> commandHandlers;
    std::unordered_map<int, std::function<void()>> selChangeHandlers;
    std::unordered_map<int, std::function<void()>> killFocusHandlers;
    std::map<unsigned, int> timers; // our timer id -> Qt timer id
    // The input event last offered to the pre-filter. An event that a control ignores travels on
    // to its parents (as a copy); it is offered once, at the widget that received it first.
    struct InputSignature {
        int type = 0;
        quint64 timestamp = 0;
        int keyOrButton = 0;
        QPointF globalPosition;
        bool operator==(const InputSignature&) const = default;
    };
    static InputSignature SignatureOf(const QEvent* event);
    InputSignature lastFiltered;
    QPointer<QWidget> lastFilteredTarget;
};

} // namespace win
