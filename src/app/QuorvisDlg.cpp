#include "app/QuorvisDlg.h"

#include "app/ControlEnabling.h"
#include "app/MainDialogTemplate.h"
#include "app/MainLayout.h"
#include "kx/KxAcquisitionStateManager.h"
#include "sys/SysTime.h"
#include "win/DataExchange.h"
#include "win/MoveBatch.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <utility>

using namespace res;

namespace {

// The application icon: a small thermal picture, drawn once.
QIcon LoadAppIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 32, 32, 0);
    gradient.setColorAt(0.0, QColor(20, 0, 80));
    gradient.setColorAt(0.5, QColor(200, 30, 30));
    gradient.setColorAt(1.0, QColor(255, 240, 80));
    painter.setBrush(gradient);
    painter.setPen(QPen(QColor(40, 40, 40), 1.5));
    painter.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(16, 9, 16, 23);
    painter.drawLine(9, 16, 23, 16);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QuorvisDlg::QuorvisDlg(QWidget* parent) : win::Dialog(MainDialogTemplate(), parent), appIcon(LoadAppIcon())
{
    alarmRuntime.flashTick = sys::GetTickCount();
    SetOwnerDrawFactory([](QWidget* parent, const win::ControlTemplate&) { return new CColorButton(parent); });
    BuildMessageTable();
    PublishFrameStepSettings();
}

QuorvisDlg::~QuorvisDlg()
{
    // The teardown normally ran at close; whatever remains of a connection goes here.
    if (device || stream || acquisitionThread || acquisitionManager)
        TearDownConnection();
    delete acquisitionManager;
    acquisitionManager = nullptr;
}

std::shared_ptr<const FrameStepSettings> QuorvisDlg::FrameStepSettingsNow() const
{
    std::lock_guard lock(frameStepSettingsLock);
    return frameStepSettings;
}

void QuorvisDlg::PublishFrameStepSettings()
{
    auto settings = std::make_shared<FrameStepSettings>();
    settings->alarm = alarmSettings;
    settings->alarmArming = alarmArming;
    settings->irFormat = irFormat;
    settings->cameraFamily = cameraFamily;
    settings->acquisitionRunning = acquisitionRunning != 0;
    settings->device = device;
    std::shared_ptr<const FrameStepSettings> previous;
    {
        std::lock_guard lock(frameStepSettingsLock);
        previous = std::exchange(frameStepSettings, std::move(settings));
    }
    // The old copy goes here, outside the lock, unless a step still holds it.
}

void QuorvisDlg::BuildMessageTable()
{
    OnCommand(IdSelectConnect, [this] { OnSelectConnect(); });
    OnCommand(IdDisconnect, [this] { OnDisconnect(); });
    OnCommand(IdDeviceControl, [this] { OnDeviceControl(); });
    OnCommand(IdCommunicationControl, [this] { OnCommunicationControl(); });
    OnCommand(IdStreamControl, [this] { OnStreamControl(); });
    OnCommand(IdPlay, [this] { OnPlay(); });
    OnCommand(IdStop, [this] { OnStop(); });
    OnSelChange(IdPalette, [this] { OnPaletteChanged(); });
    OnSelChange(IdFrameRate, [this] { OnFrameRateChanged(); });
    OnSelChange(IdPixelFormat, [this] { OnPixelFormatChanged(); });
    OnSelChange(IdPresentation, [this] { OnPresentationChanged(); });
    OnSelChange(IdTemperatureRange, [this] { OnTemperatureRangeChanged(); });
    OnCommand(IdAutoFocus, [this] { OnAutoFocus(); });
    OnCommand(IdNuc, [this] { OnNuc(); });
    OnCommand(IdAutoAdjust, [this] { OnAutoAdjust(); });
    OnCommand(IdAdjustOnce, [this] { OnAdjustOnce(); });
    OnKillFocus(IdScaleLow, [this] { OnScaleKillFocus(IdScaleLow); });
    OnKillFocus(IdScaleHigh, [this] { OnScaleKillFocus(IdScaleHigh); });
    OnCommand(IdAreaSetup, [this] { OnAreaSetup(); });
    OnCommand(IdAlarmSetup, [this] { OnAlarmSetup(); });
    OnCommand(IdSaveImg, [this] { OnSaveImg(); });
    OnCommand(IdSaveSeq, [this] { OnSaveSeq(); });
    OnCommand(IdSaveBmp, [this] { OnSaveBmp(); });
    OnCommand(IdSaveRaw, [this] { OnSaveRaw(); });
    OnCommand(IdLog, [this] { OnLog(); });
    OnCommand(IdCalibrate, [this] { OnCalibrate(); });
    OnCommand(IdObjectParameters, [this] { OnObjectParameters(); });
    OnCommand(IdAbout, [this] { OnAbout(); });

    OnMessage(MSG_ACQUISITION_STATE, [this](quintptr w, qintptr l) { return OnAcquisitionStateMsg(w, l); });
    OnMessage(MSG_OPEN_STREAM, [this](quintptr w, qintptr l) { return OnOpenStream(w, l); });
    OnMessage(MSG_CLOSE_STREAM, [this](quintptr w, qintptr l) { return OnCloseStream(w, l); });
    OnMessage(MSG_LINK_RECOVERY, [this](quintptr w, qintptr l) { return OnLinkRecovery(w, l); });
    OnMessage(MSG_LINK_LOST, [this](quintptr w, qintptr l) { return OnLinkLostMsg(w, l); });
    OnMessage(MSG_LINK_RESTORED, [this](quintptr w, qintptr l) { return OnLinkRestoredMsg(w, l); });
}

void QuorvisDlg::DoDataExchange(win::DataExchange& dx)
{
    win::Dialog::DoDataExchange(dx);
    dx.Control(IdSaveSeq, saveSeqButton);
    dx.Control(IdAlarmStatus, alarmStatusButton);
    dx.Control(IdPresentation, presentationCombo);
    dx.Control(IdPalette, paletteCombo);
    dx.Control(IdPixelFormat, pixelFormatCombo);
    dx.Control(IdTemperatureRange, temperatureRangeCombo);
    dx.Control(IdFrameRate, frameRateCombo);
    dx.Text(IdScaleLow, scaleLow);
    dx.Text(IdScaleHigh, scaleHigh);
    dx.Text(IdFrameCount, seqFrameCount);
}

bool QuorvisDlg::OnInitDialog()
{
    win::Dialog::OnInitDialog();

    setWindowTitle(QStringLiteral("QUORVIS 1.10"));
    lastClientRect = rect();
    layoutFrozen = 0;
    setWindowIcon(appIcon);

    // The camera layer's display window takes the place of the hidden placeholder.
    if (displayWnd.Create(this, IdDisplayWindow).IsOK()) {
        displayWnd.SetPosition(GetItemRect(IdDisplayPlaceholder));
        displayWnd.SetBackgroundColor(128, 128, 128);
        if (QWidget* view = displayWnd.GetHandle()) {
            view->setMouseTracking(true); // pointer movement without a button drives the flying spot
            RegisterItem(IdDisplayWindow, view);
        }
    }
    WatchPointer();

    ComboSetCurSel(IdPalette, 0);
    for (int id : {IdPalette, IdAreaSetup})
        EnableItem(id, false);
    CheckItem(IdAutoAdjust, true);
    for (int id :
        {IdAdjustOnce, IdSaveImg, IdSaveBmp, IdSaveRaw, IdSaveSeq, IdLog, IdScaleLow, IdScaleHigh, IdPresentation})
        EnableItem(id, false);
    autoAdjust = 1;

    // The owner-drawn buttons' idle look.
    for (CColorButton* button : {alarmStatusButton, saveSeqButton}) {
        if (!button)
            continue;
        button->SetTextColour(QColor(1, 1, 1));
        button->SetBackgroundColour(QColor(255, 255, 255));
        button->SetDisabledTextColour(QColor(128, 128, 128));
        button->SetBevelWidth(2);
        button->update();
    }

    UpdateControlStates();
    sizeUpdatesSuppressed = false;

    // The smallest window the operator can drag.
    SetMinTrackSize(QSize(800, 497));
    return true;
}

bool QuorvisDlg::IsDeviceConnected() const
{
    return device && device->IsConnected();
}

void QuorvisDlg::UpdateControlStates()
{
    if (!HasHandle())
        return;
    const bool connected = IsDeviceConnected();
    for (const ControlEnabling& rule : ComputeControlEnabling(
             connected, cameraFamily, irFormat, radiometricModel.RadiometryAvailable(), frameRateSelectable != 0))
        EnableItem(rule.id, rule.enabled);
}

void QuorvisDlg::OnSize(win::SizeType type, int cx, int cy)
{
    if (layoutFrozen || type == win::SizeType::Minimized || cx <= 0 || cy <= 0)
        return;
    const QSize oldSize = lastClientRect.size();
    lastClientRect = QRect(0, 0, cx, cy);

    win::MoveBatch batch(this);
    for (const LayoutMove& move : PlanLayout(oldSize, QSize(cx, cy), [this](int id) { return GetItemRect(id); })) {
        batch.Move(GetItem(move.id), move.rect);
        if (move.id == IdDisplayPlaceholder)
            batch.Move(displayWnd.GetHandle(), move.rect);
    }
    batch.Apply();
}

bool QuorvisDlg::PreFilter(QWidget* target, QEvent* event)
{
    const int id = GetItemId(target);
    switch (event->type()) {
    case QEvent::MouseMove:
        if (id == IdDisplayWindow && target == displayWnd.GetHandle())
            return OnDisplayPointerMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (id == IdScaleLow || id == IdScaleHigh))
            return OnScaleEnter(id);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && (id == IdFocusMinus || id == IdFocusPlus))
            return OnFocusButtonPress(id);
        break;
    case QEvent::MouseButtonRelease:
        // After a press on a focus button, any left release stops the motor.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            (id == IdFocusMinus || id == IdFocusPlus || focusMotorStarted))
            return OnFocusButtonRelease(id);
        break;
    default: break;
    }
    return false;
}

void QuorvisDlg::OnTimer(unsigned id)
{
    if (id == kStatusTimerId)
        OnStatusTick();
}

void QuorvisDlg::OnClose()
{
    TearDownConnection();
    win::Dialog::OnClose();
}

void QuorvisDlg::OnCancel()
{
    // Escape does not close the main window; the close box does, through the teardown.
}

void QuorvisDlg::paintEvent(QPaintEvent* event)
{
    if (isMinimized()) {
        QPainter painter(this);
        painter.eraseRect(rect());
        const QSize icon(32, 32);
        const int x = (width() - icon.width() + 1) / 2;
        const int y = (height() - icon.height() + 1) / 2;
        appIcon.paint(&painter, QRect(QPoint(x, y), icon));
        return;
    }
    win::Dialog::paintEvent(event);
}

qintptr QuorvisDlg::OnAcquisitionStateMsg(quintptr, qintptr)
{
    UpdateControlStates();
    return 0;
}
