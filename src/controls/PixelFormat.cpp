#include "controls/PixelFormat.h"

namespace controls {

void ApplyFeatureWrites(KxGenParameterArray& parameters, const std::vector<FeatureWrite>& writes)
{
    for (const FeatureWrite& write : writes)
        parameters.SetEnumValue(write.feature, write.value).Ignore();
}

PixelFormatChange PlanPixelFormatChange(const PixelFormatInputs& in)
{
    PixelFormatChange c;
    const int p = in.position;
    c.writes.push_back({"IRFormat", p});

    if (in.family == 2 && in.temperatureLinearAvailable) {
        if (p == 0) {
            c.writes.push_back({"TemperatureLinearMode", 0});
            c.irFormat = IrFormatSignal;
        } else {
            c.writes.push_back({"TemperatureLinearMode", 1});
            const bool highGain = in.temperatureRangePosition == 0;
            c.irFormat = highGain ? IrFormatLinear001K : IrFormatLinear01K;
            c.writes.push_back({"TemperatureLinearResolution", highGain ? 1 : 0});
            // A camera without radiometry offers no temperature unit: the unit stays Signal.
            if (in.presentationUnit == PresentationSignal && in.presentationEntries > PresentationCelsius) {
                c.presentationSelection = PresentationCelsius;
                c.runPresentationHandler = true;
            }
        }
        c.presentationEnabled = true;
    } else {
        c.irFormat = p == 1 ? IrFormatLinear01K : p == 2 ? IrFormatLinear001K : IrFormatSignal;
    }

    if (in.family != 2) {
        const bool linear = c.irFormat != IrFormatSignal;
        c.presentationUnit = linear ? PresentationCelsius : PresentationSignal;
        c.presentationSelection = *c.presentationUnit;
        c.presentationEnabled = linear || in.radiometryAvailable;
    }

    c.calibrateEnabled = in.family == 2 && in.radiometryAvailable && c.irFormat == IrFormatSignal;
    c.saveImgEnabled = SaveImgEnabled(in.acquisitionRunning, c.irFormat);
    c.saveSeqEnabled = SaveSeqEnabled(in.acquisitionRunning, c.irFormat, in.recording);
    return c;
}

bool SaveImgEnabled(bool acquiring, IrFormat irFormat)
{
    return acquiring && irFormat == IrFormatSignal;
}

bool SaveSeqEnabled(bool acquiring, IrFormat irFormat, bool recording)
{
    return SaveImgEnabled(acquiring, irFormat) && !recording;
}

} // namespace controls
