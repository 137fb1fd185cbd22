#pragma once
// The area set-up dialog (143, "Area Setup"): the measurement area's corner and size as unsigned
// integers, and whether the area is active. OK takes the values only when every edit holds an
// unsigned decimal integer; otherwise "Enter a positive integer." is shown and the dialog stays
// open on that edit. Cancel keeps what the dialog was given.
#include "measurement/AreaSetup.h"
#include "win/Dialog.h"

class CAreaSetupDlg : public win::Dialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IdActive = 1114,
        IdX = 1090,
        IdY = 1091,
        IdWidth = 1093,
        IdHeight = 1094,
        IdOkButton = 1,
        IdCancelButton = 2,
    };
    static constexpr int kResourceId = 143;

    explicit CAreaSetupDlg(const measurement::AreaSetupValues& values, QWidget* parent = nullptr);

    // The dialog's copy: as given, then as the operator left it ("Active" follows every click at
    // once; the four numbers are taken by OK).
    const measurement::AreaSetupValues& Values() const { return values; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(win::DataExchange& dx) override;

private:
    measurement::AreaSetupValues values;
};
