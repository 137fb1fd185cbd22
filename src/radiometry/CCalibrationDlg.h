#pragma once
// The one-point calibration dialog (146, "One-point calibration"): the blackbody temperature in
// whole degrees Celsius, 25 when it opens. OK takes the temperature only when the edit holds a
// signed decimal integer; otherwise "Enter an integer." is shown and the dialog stays open.
#include "win/Dialog.h"

#include <cstdint>

class CCalibrationDlg : public win::Dialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IdTemperature = 1038,
        IdOkButton = 1,
        IdCancelButton = 2,
    };
    static constexpr int kResourceId = 146;
    static constexpr std::int32_t kDefaultCelsius = 25;

    explicit CCalibrationDlg(QWidget* parent = nullptr);

    // The temperature OK took (the default until then).
    std::int32_t Celsius() const { return celsius; }

protected:
    void DoDataExchange(win::DataExchange& dx) override;

private:
    std::int32_t celsius = kDefaultCelsius;
};
