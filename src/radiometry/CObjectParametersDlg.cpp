#include "radiometry/CObjectParametersDlg.h"

#include "win/DataExchange.h"

#include <array>

namespace {

using radiometry::ObjectParameterEntries;

// One edit: its label and unit, how its value is shown, its range and its field.
struct Field {
    int id;
    const char* label;
    const char* unit;
    const char* format;
    double low;
    double high;
    double ObjectParameterEntries::*value;
};

constexpr double kAbsoluteZeroCelsius = -273.15;

const std::array<Field, 7> kFields = {{
    {CObjectParametersDlg::IdReflectedTemperature, "Reflected temperature", "\u00B0C", "%.1f", kAbsoluteZeroCelsius,
        5000.0, &ObjectParameterEntries::reflectedCelsius},
    {CObjectParametersDlg::IdEmissivity, "Emissivity", "", "%.2f", 0.0, 1.0, &ObjectParameterEntries::emissivity},
    {CObjectParametersDlg::IdObjectDistance, "Object distance", "m", "%.1f", 0.0, 10000.0,
        &ObjectParameterEntries::objectDistance},
    {CObjectParametersDlg::IdRelativeHumidity, "Relative humidity", "%", "%.0f", 0.0, 100.0,
        &ObjectParameterEntries::humidityPercent},
    {CObjectParametersDlg::IdAtmosphericTemperature, "Atmospheric temperature", "\u00B0C", "%.1f", kAbsoluteZeroCelsius,
        5000.0, &ObjectParameterEntries::atmosphericCelsius},
    {CObjectParametersDlg::IdOpticsTemperature, "External optics temperature", "\u00B0C", "%.1f", kAbsoluteZeroCelsius,
        5000.0, &ObjectParameterEntries::opticsCelsius},
    {CObjectParametersDlg::IdOpticsTransmission, "External optics transmission", "", "%.2f", 0.0, 1.0,
        &ObjectParameterEntries::opticsTransmission},
}};

win::DialogTemplate ObjectParametersTemplate()
{
    using win::ControlKind;
    win::DialogTemplate t;
    t.resourceId = CObjectParametersDlg::kResourceId;
    t.caption = QStringLiteral("Edit object parameters");
    t.size = QSize(210, 148);
    int y = 8;
    for (const Field& f : kFields) {
        t.controls.push_back(
            {win::kNoId, ControlKind::StaticText, f.label, QRect(8, y + 2, 104, 8), win::StyleNone, {}});
        t.controls.push_back({f.id, ControlKind::Edit, "", QRect(114, y, 50, 14), win::StyleNone, {}});
        t.controls.push_back({win::kNoId, ControlKind::StaticText, QString::fromUtf8(f.unit), QRect(168, y + 2, 14, 8),
            win::StyleNone, {}});
        y += 18;
    }
    t.controls.push_back({CObjectParametersDlg::IdOkButton, ControlKind::PushButton, "OK", QRect(98, y + 4, 50, 14),
        win::StyleDefaultButton, {}});
    t.controls.push_back({CObjectParametersDlg::IdCancelButton, ControlKind::PushButton, "Cancel",
        QRect(152, y + 4, 50, 14), win::StyleNone, {}});
    return t;
}

} // namespace

CObjectParametersDlg::CObjectParametersDlg(const radiometry::ObjectParameterEntries& entries, QWidget* parent)
    : win::Dialog(ObjectParametersTemplate(), parent), entries(entries)
{
    OnCommand(IdOkButton, [this] { OnOK(); });
    OnCommand(IdCancelButton, [this] { OnCancel(); });
}

void CObjectParametersDlg::DoDataExchange(win::DataExchange& dx)
{
    win::Dialog::DoDataExchange(dx);
    if (!dx.SaveAndValidate()) {
        for (const Field& f : kFields)
            SetItemText(f.id, QString::asprintf(f.format, entries.*f.value));
        return;
    }
    // Read into a copy: a refusal anywhere leaves every value as it was.
    ObjectParameterEntries taken = entries;
    for (const Field& f : kFields) {
        dx.Text(f.id, taken.*f.value); // only finite numbers parse
        dx.MinMax(f.id, taken.*f.value, f.low, f.high);
    }
    if (!dx.Failed())
        entries = taken;
}
