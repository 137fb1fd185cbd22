#pragma once
// The object parameters dialog (147, "Edit object parameters"): seven numbers, each in its shown
// unit and format. OK reads the edits in control order; the first that is not a finite number, or
// lies outside its range (limits included), is refused with the standard message, keeps the focus
// and leaves every value as it was. Cancel keeps what the dialog was given.
#include "radiometry/ObjectParametersEdit.h"
#include "win/Dialog.h"

class CObjectParametersDlg : public win::Dialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IdReflectedTemperature = 1125,
        IdEmissivity = 1126,
        IdObjectDistance = 1127,
        IdRelativeHumidity = 1128,
        IdAtmosphericTemperature = 1129,
        IdOpticsTemperature = 1130,
        IdOpticsTransmission = 1131,
        IdOkButton = 1,
        IdCancelButton = 2,
    };
    static constexpr int kResourceId = 147;

    explicit CObjectParametersDlg(const radiometry::ObjectParameterEntries& entries, QWidget* parent = nullptr);

    // As given, then as OK took them.
    const radiometry::ObjectParameterEntries& Entries() const { return entries; }

protected:
    void DoDataExchange(win::DataExchange& dx) override;

private:
    radiometry::ObjectParameterEntries entries;
};
