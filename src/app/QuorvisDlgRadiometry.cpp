// The radiometry commands of the main window: one-point calibration (1116) and the object
// parameters (1124). The work is in radiometry/; these apply it to the model, camera and operator.
#include "app/QuorvisDlg.h"
#include "pipeline/Thread.h"
#include "radiometry/CCalibrationDlg.h"
#include "radiometry/CObjectParametersDlg.h"
#include "radiometry/ObjectParametersEdit.h"
#include "radiometry/OnePointCalibration.h"
#include "win/MessageBox.h"

#include <optional>

int QuorvisDlg::RunDialog(win::Dialog& dialog)
{
    return dialog.DoModal();
}

void QuorvisDlg::OnCalibrate()
{
    CCalibrationDlg dialog(this);
    if (RunDialog(dialog) != win::IdOk)
        return;
    if (!acquisitionThread)
        return;
    // The centre of the last frame rendered before OK, read once; none before the first frame.
    std::optional<std::uint16_t> centre;
    if (acquisitionThread->centreMeasured.load())
        centre = static_cast<std::uint16_t>(acquisitionThread->centreValue.load());
    const radiometry::CalibrationOutcome outcome =
        radiometry::Calibrate(radiometricModel, device ? device->GetParameters() : nullptr, dialog.Celsius(), centre);
    win::MessageBox(this, QString::fromStdString(outcome.message), QStringLiteral("Quorvis"), win::MbOk);
}

void QuorvisDlg::OnObjectParameters()
{
    CObjectParametersDlg dialog(radiometry::EntriesFromModel(radiometricModel.GetObjectParameters()), this);
    if (RunDialog(dialog) != win::IdOk)
        return;
    radiometry::ApplyEntries(radiometricModel, dialog.Entries());
    WriteObjectParameters();
}

void QuorvisDlg::WriteObjectParameters()
{
    if (device)
        radiometry::WriteObjectParameters(radiometricModel, *device->GetParameters(), cameraFamily);
    else if (radiometricModel.RadiometryAvailable())
        radiometricModel.Recompute();
}
