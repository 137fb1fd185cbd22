#include "app/ControlEnabling.h"

#include "app/Resource.h"

using namespace res;

std::vector<ControlEnabling> ComputeControlEnabling(
    bool connected, int family, int irFormat, bool radiometryAvailable, bool frameRateSelectable)
{
    const bool family2 = family == 2;
    const bool signal = irFormat == 0;
    // Family 2 shows temperatures only with its radiometric constants; the other families also
    // when the camera sends temperature-linear values.
    const bool presentation = connected && (family2 ? radiometryAvailable : (!signal || radiometryAvailable));
    return {
        {IdSelectConnect, !connected},
        {IdDisconnect, connected},
        {IdDeviceControl, connected},
        {IdCommunicationControl, connected},
        {IdStreamControl, connected},
        {IdPlay, connected},
        {IdStop, connected},
        {IdPixelFormat, connected},
        {IdTemperatureRange, connected},
        {IdAutoAdjust, connected},
        {IdNuc, connected},
        {IdObjectParameters, connected},
        {IdAutoFocus, connected && !family2},
        {IdFocusMinus, connected && !family2},
        {IdFocusPlus, connected && !family2},
        {IdFrameRate, connected && frameRateSelectable},
        {IdLog, connected && family2},
        {IdCalibrate, connected && family2 && radiometryAvailable && signal},
        {IdPresentation, presentation},
    };
}
