// Flying spot, display scale, measurement area and trigger inputs of the main window. The
// conversions and texts are measurement/'s; this file applies them to the controls and the worker.
#include "app/QuorvisDlg.h"

#include "measurement/AreaSetup.h"
#include "measurement/CAreaSetupDlg.h"
#include "measurement/Readouts.h"
#include "measurement/ScaleEntry.h"
#include "pipeline/Thread.h"
#include "win/Cursor.h"
#include "win/MessageBox.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>

using namespace res;

namespace {

// Tells the window when the pointer is over any other window of the program than the image. A
// widget without mouse tracking gets no pointer movement, so entering it counts too, and so does
// leaving the image. Movement the image passes on to its parents is still over the image: where
// the pointer is decides, not which widget the event reached.
class PointerWatcher : public QObject {
public:
    PointerWatcher(QuorvisDlg& dialog, std::function<void()> elsewhere)
        : QObject(&dialog), dialog(dialog), elsewhere(std::move(elsewhere))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseMove && type != QEvent::Enter && type != QEvent::Leave)
            return false;
        QWidget* image = dialog.displayWnd.GetHandle();
        if (!dialog.flyingSpotActive || !image || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (type == QEvent::Leave) {
            if (widget == image)
                elsewhere();
            return false;
        }
        const QPointF global = type == QEvent::Enter ? static_cast<QEnterEvent*>(event)->globalPosition()
                                                     : static_cast<QMouseEvent*>(event)->globalPosition();
        const bool overImage =
            widget->window() == image->window() && image->rect().contains(image->mapFromGlobal(global.toPoint()));
        if (!overImage)
            elsewhere();
        return false;
    }

private:
    QuorvisDlg& dialog;
    std::function<void()> elsewhere;
};

} // namespace

// ---- Flying spot -----------------------------------------------------------------------------

void QuorvisDlg::WatchPointer()
{
    if (pointerWatcher || !QCoreApplication::instance())
        return;
    pointerWatcher = new PointerWatcher(*this, [this] { OnPointerElsewhere(); });
    QCoreApplication::instance()->installEventFilter(pointerWatcher);
}

bool QuorvisDlg::OnDisplayPointerMove(const QPoint& position)
{
    if (acquisitionRunning) {
        flyingSpotActive = 1;
        win::SetCursor(displayWnd.GetHandle(), win::CursorShape::Crosshair);
    }
    // Mapped while stopped too: the spot is where the pointer was when frames come again.
    if (acquisitionThread)
        acquisitionThread->MapFlyingSpot(position.x(), position.y());
    return false; // the movement goes on to its normal handling
}

void QuorvisDlg::OnPointerElsewhere()
{
    if (!flyingSpotActive)
        return;
    win::SetCursor(displayWnd.GetHandle(), win::CursorShape::Arrow);
    flyingSpotActive = 0;
}

// ---- Display scale ---------------------------------------------------------------------------

void QuorvisDlg::OnAutoAdjust()
{
    autoAdjust = IsItemChecked(IdAutoAdjust) ? 1 : 0;
    for (int id : {IdScaleLow, IdScaleHigh, IdAdjustOnce})
        EnableItem(id, autoAdjust == 0);
    if (acquisitionThread)
        acquisitionThread->rangeHeld = autoAdjust == 0;
}

void QuorvisDlg::OnAdjustOnce()
{
    if (!acquisitionThread)
        return;
    acquisitionThread->rangeRecomputeOnce = true;
    scaleRefreshPending = 1;
}

bool QuorvisDlg::OnScaleEnter(int editId)
{
    ApplyScaleEntry(editId);
    return true; // Enter never reaches the dialog's default button
}

void QuorvisDlg::OnScaleKillFocus(int id)
{
    ApplyScaleEntry(id);
}

void QuorvisDlg::ApplyScaleEntry(int editId)
{
    if (scaleEntryRunning)
        return;
    scaleEntryRunning = true;
    // A text that is not a number is reported and keeps the previous value, which then applies.
    (void)UpdateData(true);
    scaleEntryRunning = false;
    if (!acquisitionThread)
        return;
    const float typed = editId == IdScaleLow ? scaleLow : scaleHigh;
    const std::uint16_t raw = measurement::ScaleLimitToRaw(typed, presentationUnit, irFormat, ConversionState());
    if (editId == IdScaleLow)
        acquisitionThread->SetRangeMin(raw);
    else
        acquisitionThread->SetRangeMax(raw);
}

RadiometricState QuorvisDlg::ConversionState() const
{
    RadiometricState state = radiometricModel.Snapshot();
    state.cameraFamily = cameraFamily;
    return state;
}

// ---- Measurement area ------------------------------------------------------------------------

int QuorvisDlg::RunAreaSetup(CAreaSetupDlg& dialog)
{
    return dialog.DoModal();
}

void QuorvisDlg::OnAreaSetup()
{
    measurement::AreaSetupValues values{0, 0, 0, 0, areaActive != 0};
    if (acquisitionThread)
        values = measurement::ValuesOfArea(acquisitionThread->GetArea());
    values.active = areaActive != 0;

    CAreaSetupDlg dialog(values, this);
    if (RunAreaSetup(dialog) != win::IdOk)
        return;
    const measurement::AreaSetupValues& chosen = dialog.Values();
    areaActive = chosen.active ? 1 : 0;
    if (acquisitionThread) {
        acquisitionThread->SetArea(
            measurement::AreaForFrame(chosen, acquisitionThread->width, acquisitionThread->height));
    }
    if (!areaActive) {
        for (int id : {IdAreaAverage, IdAreaMin, IdAreaMax})
            SetItemText(id, QString());
    }
}

// A new worker starts with an automatic range and its default area, active. The window's choices
// are what the operator sees, so the worker takes them: a held range is taken once from its first
// frame (and shown), and an inactive area stays inactive.
void QuorvisDlg::ApplyMeasurementSettings(Thread& worker)
{
    if (!autoAdjust) {
        worker.rangeHeld = true;
        worker.rangeRecomputeOnce = true;
        scaleRefreshPending = 1;
    }
    if (!areaActive) {
        pipeline::MeasurementArea area = worker.GetArea();
        area.active = false;
        worker.SetArea(area);
    }
}

// ---- Trigger inputs --------------------------------------------------------------------------

void QuorvisDlg::OnTriggerNotification(const KxGenParameter& parameter)
{
    const auto counted = measurement::CountTriggerEvent(parameter, triggerEventCounters);
    if (!counted)
        return;
    // Shown on the window thread with the count as it is then: notifications on several threads
    // cannot leave an older count on the screen.
    const int id = counted->input == 1 ? IdPort1Count : IdPort2Count;
    std::atomic<std::int32_t>& counter = counted->input == 1 ? triggerEventCounters.port1 : triggerEventCounters.port2;
    RunOnWindowThread(
        [this, id, &counter] { SetItemText(id, QString::fromStdString(measurement::CountText(counter))); });
}

void QuorvisDlg::ShowTriggerInputs(const Thread& worker)
{
    // Family 3 shows input 1 after every frame; the other families at the status tick.
    if (worker.family != 3)
        return;
    const QString count = QString::fromStdString(measurement::CountText(worker.port1Count));
    const QString level = QString::fromStdString(measurement::LevelText(worker.port1Level));
    RunOnWindowThread([this, count, level] {
        SetItemText(IdPort1Count, count);
        SetItemText(IdPort1Level, level);
    });
}
