#pragma once
// The alarm set-up dialog (141, "Alarm Setup"): what the alarm watches (the centre spot, or the
// area's average, minimum or maximum), the condition and threshold in degrees Celsius, the digital
// output and its pulse time, flashing, and arming. The combo boxes and "Activate Alarm" store into
// the dialog's copy at once; the threshold, the pulse time and "Flash" are taken by OK, which
// refuses a threshold that is not a number or a pulse time that is not an unsigned integer and
// stays open. Cancel: the caller keeps its settings.
#include "measurement/AlarmSettings.h"
#include "win/Dialog.h"

class CAlarmSetupDlg : public win::Dialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IdFunction = 1074,
        IdResult = 1075,
        IdCondition = 1076,
        IdThreshold = 1038,
        IdOutput = 1077,
        IdFlash = 1078,
        IdPulseTime = 1079,
        IdActive = 1080,
        IdOkButton = 1,
        IdCancelButton = 2,
    };
    static constexpr int kResourceId = 141;

    // `outputCount`: the digital outputs the camera offers (1 for family 2, otherwise 2).
    CAlarmSetupDlg(const AlarmSettings& settings, int outputCount, QWidget* parent = nullptr);

    const AlarmSettings& Settings() const { return settings; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(win::DataExchange& dx) override;

private:
    // Refills "Result:" for the stored function and selects the stored result.
    void FillResults();
    void OnFunctionChanged();

    AlarmSettings settings;
    int outputCount;
};
