// The main window's alarm evaluation with a worker that is built but not started: values the
// worker has not measured yet never raise the alarm.
#include "app/QuorvisDlg.h"
#include "app/Resource.h"
#include "pipeline/Thread.h"

#include <gtest/gtest.h>

#include <string>

using namespace res;

namespace {

class AlarmDlg : public QuorvisDlg {
public:
    AlarmDlg()
    {
        Create();
        worker = new Thread(this, &displaySink, nullptr, nullptr, 320, 246, 0, 0, false);
        acquisitionThread = worker;
        // Armed below 100 °C: the zeros a worker starts with would alarm.
        alarmSettings.active = true;
        alarmSettings.condition = 1;
        alarmSettings.thresholdCelsius = 100.0;
        acquisitionRunning = 1;
        PublishFrameStepSettings();
    }
    void Watch(int function)
    {
        alarmSettings.function = function;
        PublishFrameStepSettings();
    }
    std::string Caption() const { return GetItemText(IdAlarmStatus).toStdString(); }
    Thread* worker = nullptr;
};

TEST(AlarmEvaluation, ValuesNotYetMeasuredNeverAlarm)
{
    AlarmDlg dlg;
    Thread& worker = *dlg.worker;
    // The spot before the first rendered frame.
    dlg.EvaluateAlarm(worker);
    EXPECT_EQ(dlg.Caption(), "Inactive");
    // The area before its first statistics, and an area whose pixels all lay outside the bounds.
    dlg.Watch(1);
    worker.centreMeasured = true;
    dlg.EvaluateAlarm(worker);
    EXPECT_EQ(dlg.Caption(), "Inactive");

    // Measured: the same values alarm.
    worker.areaCounted = 4;
    dlg.EvaluateAlarm(worker);
    EXPECT_EQ(dlg.Caption(), "ALARM");
    worker.areaCounted = 0; // its zeros would alarm, but no pixel counted
    dlg.Watch(0);
    worker.centreValue = 4000; // 126.85 °C: not below
    dlg.EvaluateAlarm(worker);
    EXPECT_EQ(dlg.Caption(), "Waiting");
    dlg.Watch(1);
    dlg.EvaluateAlarm(worker);
    EXPECT_EQ(dlg.Caption(), "Waiting"); // the area's last state stands
}

} // namespace
