#include "app/MainLayout.h"

#include "app/Resource.h"

using namespace res;

const std::array<int, 30> kControlsMovedDown = {
    IdStatusLine,
    IdAlarmGroup,
    IdAlarmSetup,
    IdAlarmStatus,
    IdCameraControlGroup,
    IdAutoFocus,
    IdFocusMinus,
    IdFocusPlus,
    IdNuc,
    IdPixelFormat,
    IdTemperatureRange,
    IdFrameRate,
    IdCalibrate,
    IdObjectParameters,
    IdPixelFormatLabel,
    IdTemperatureRangeLabel,
    IdFrameRateLabel,
    IdSpotGroup,
    IdFlyingSpot,
    IdFlyingSpotLabel,
    IdCenterSpot,
    IdCenterSpotLabel,
    IdAreaGroup,
    IdAreaSetup,
    IdAreaAverage,
    IdAreaMin,
    IdAreaMax,
    IdAreaAverageLabel,
    IdAreaMinLabel,
    IdAreaMaxLabel,
};

std::vector<LayoutMove> PlanLayout(
    const QSize& oldSize, const QSize& newSize, const std::function<QRect(int id)>& rectOf)
{
    const int dx = newSize.width() - oldSize.width();
    const int dy = newSize.height() - oldSize.height();
    std::vector<LayoutMove> moves;
    for (int id : kControlsMovedDown) {
        const QRect rect = rectOf(id);
        if (!rect.isNull())
            moves.push_back({id, rect.translated(0, dy)});
    }
    for (int id : {IdDisplayGroup, IdDisplayPlaceholder}) {
        const QRect rect = rectOf(id);
        if (!rect.isNull())
            moves.push_back({id, QRect(rect.topLeft(), rect.size() + QSize(dx, dy))});
    }
    return moves;
}
