#pragma once
// The "Log settings" dialog (145): whether the temperature log is on, and its interval in whole
// seconds. The check box follows every click; the interval is read back on each change of its
// text and by OK, and text that is not an unsigned integer brings up "Enter a positive integer.".
// Cancel keeps what the dialog was given.
#include "win/Dialog.h"

#include <cstdint>

class CLogDlg : public win::Dialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IdActivate = 1110,
        IdInterval = 1111,
        IdOkButton = 1,
        IdCancelButton = 2,
    };
    static constexpr int kResourceId = 145;

    CLogDlg(std::uint8_t loggingActive, std::uint32_t intervalSeconds, QWidget* parent = nullptr);

    std::uint8_t loggingActive = 0;
    std::uint32_t intervalSeconds = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(win::DataExchange& dx) override;
};
