#include "app/MainDialogTemplate.h"

#include "app/Resource.h"

using namespace res;
using win::ControlKind;
using win::kNoId;

namespace {

using Kind = ControlKind;
constexpr unsigned kDisabled = win::StyleDisabled;
constexpr unsigned kHidden = win::StyleHidden;
constexpr unsigned kReadOnly = win::StyleReadOnly;
constexpr unsigned kEnter = win::StyleAcceptsEnter;
constexpr unsigned kList = win::StyleDropDownList;

win::ControlTemplate Control(int id, Kind kind, const char* caption, int x, int y, int w, int h,
    unsigned style = win::StyleNone, QStringList items = {})
{
    return {id, kind, QString::fromUtf8(caption), QRect(x, y, w, h), style, std::move(items)};
}

// A label sized by its text.
win::ControlTemplate Label(int id, const char* caption, int x, int y)
{
    return Control(id, Kind::StaticText, caption, x, y, 0, 0);
}

} // namespace

win::DialogTemplate MainDialogTemplate()
{
    win::DialogTemplate t;
    t.resourceId = kMainDialog;
    t.caption = QString(); // set at initialisation
    t.size = QSize(577, 425);
    t.fontFamily = QStringLiteral("MS Shell Dlg");
    t.fontPointSize = 8;
    t.resizable = true;
    t.controls = {
        // Connection
        Control(kNoId, Kind::GroupBox, "Connection", 4, 5, 187, 124),
        Control(IdSelectConnect, Kind::PushButton, "Select / Connect", 10, 16, 66, 16),
        Control(IdDisconnect, Kind::PushButton, "Disconnect", 79, 16, 55, 16, kDisabled),
        Control(IdAbout, Kind::PushButton, "About...", 138, 16, 46, 16),
        Label(kNoId, "IP address", 10, 41),
        Control(IdIpAddress, Kind::Edit, "", 65, 37, 119, 14, kDisabled | kReadOnly),
        Label(kNoId, "MAC address", 10, 58),
        Control(IdMacAddress, Kind::Edit, "", 65, 55, 119, 14, kDisabled | kReadOnly),
        Label(kNoId, "Manufacturer", 10, 76),
        Control(IdManufacturer, Kind::Edit, "", 65, 73, 119, 14, kDisabled | kReadOnly),
        Label(kNoId, "Model", 10, 93),
        Control(IdModel, Kind::Edit, "", 65, 90, 119, 14, kDisabled | kReadOnly),
        Label(kNoId, "Name", 10, 110),
        Control(IdDeviceName, Kind::Edit, "", 65, 107, 119, 14, kDisabled | kReadOnly),
        // Acquisition Control
        Control(IdAcquisitionGroup, Kind::GroupBox, "Acquisition Control", 4, 131, 187, 34),
        Control(IdPlay, Kind::PushButton, "Play", 10, 141, 86, 19),
        Control(IdStop, Kind::PushButton, "Stop", 98, 141, 86, 19),
        // Parameters and Controls
        Control(IdParametersGroup, Kind::GroupBox, "Parameters and Controls", 4, 167, 187, 76),
        Control(IdCommunicationControl, Kind::PushButton, "Communication control", 10, 177, 174, 17, kDisabled),
        Control(IdDeviceControl, Kind::PushButton, "GEV Device control", 10, 198, 174, 17, kDisabled),
        Control(IdStreamControl, Kind::PushButton, "Image stream control", 10, 219, 174, 17, kDisabled),
        // Recording Control
        Control(kNoId, Kind::GroupBox, "Recording Control", 4, 246, 187, 59),
        Control(IdSaveImg, Kind::PushButton, "Save IMG", 10, 258, 45, 15, kDisabled),
        Control(IdSaveBmp, Kind::PushButton, "Save BMP", 58, 258, 45, 15, kDisabled),
        Control(IdSaveRaw, Kind::PushButton, "Save RAW", 106, 258, 45, 15, kDisabled),
        Control(IdLog, Kind::PushButton, "Log...", 154, 258, 30, 15, kDisabled),
        Control(IdSaveSeq, Kind::OwnerDrawButton, "Save SEQ", 10, 277, 45, 15, kDisabled),
        Label(kNoId, "Frame count:", 62, 280),
        Control(IdFrameCount, Kind::Edit, "", 108, 278, 37, 14),
        // Trig
        Control(kNoId, Kind::GroupBox, "Trig", 4, 307, 187, 24),
        Label(kNoId, "Port1:", 24, 316),
        Control(IdPort1Count, Kind::StaticText, "", 53, 315, 30, 13),
        Control(IdPort1Level, Kind::StaticText, "--", 87, 315, 18, 13),
        Label(kNoId, "Port2:", 111, 316),
        Control(IdPort2Count, Kind::StaticText, "", 135, 315, 30, 13),
        Control(IdPort2Level, Kind::StaticText, "--", 168, 315, 18, 13),
        // Display Control
        Control(kNoId, Kind::GroupBox, "Display Control", 4, 336, 187, 85),
        Label(kNoId, "Presentation", 10, 350),
        Control(
            IdPresentation, Kind::ComboBox, "", 66, 347, 68, 12, kList, {"Signal", "Celsius", "Fahrenheit", "Kelvin"}),
        Label(kNoId, "Palette", 10, 366),
        Control(IdPalette, Kind::ComboBox, "", 66, 363, 68, 52, kList, {"Grey", "Iron", "Rainbow"}),
        Control(IdAutoAdjust, Kind::CheckBox, "Auto adjust", 12, 385, 53, 10, kDisabled),
        Control(IdAdjustOnce, Kind::PushButton, "Adjust once", 66, 382, 68, 15, kDisabled),
        Label(kNoId, "Scale", 10, 407),
        Control(IdScaleLow, Kind::Edit, "", 67, 404, 31, 14, kDisabled | kEnter),
        Label(kNoId, "-", 106, 407),
        Control(IdScaleHigh, Kind::Edit, "", 115, 404, 31, 14, kDisabled | kEnter),
        Control(IdScaleUnit, Kind::StaticText, "°C", 155, 406, 11, 8, kHidden),
        // Display
        Control(IdDisplayGroup, Kind::GroupBox, "Display", 196, 5, 376, 285),
        Control(IdDisplayPlaceholder, Kind::PushButton, "Display", 202, 14, 364, 251, kHidden | kDisabled),
        Control(IdStatusLine, Kind::StaticText, "", 203, 268, 362, 16),
        // Camera Control
        Control(IdCameraControlGroup, Kind::GroupBox, "Camera Control", 198, 292, 217, 130),
        Control(IdAutoFocus, Kind::PushButton, "Auto Focus", 209, 306, 59, 15, kDisabled),
        Control(IdFocusMinus, Kind::PushButton, "-", 209, 323, 25, 15, kDisabled),
        Control(IdFocusPlus, Kind::PushButton, "+", 243, 323, 25, 15, kDisabled),
        Control(IdNuc, Kind::PushButton, "NUC", 209, 341, 59, 14, kDisabled),
        Control(IdCalibrate, Kind::PushButton, "Calibrate...", 209, 358, 59, 14, kDisabled),
        Control(IdObjectParameters, Kind::PushButton, "Object pars...", 209, 375, 59, 14, kDisabled),
        Label(IdPixelFormatLabel, "Pixel format", 285, 307),
        Control(IdPixelFormat, Kind::ComboBox, "", 332, 305, 77, 63, kList,
            {"Signal", "Temp. linear 0.1K", "Temp. linear 0.01K"}),
        Label(IdTemperatureRangeLabel, "Temp. range", 285, 326),
        Control(IdTemperatureRange, Kind::ComboBox, "", 332, 324, 77, 62, kList),
        Label(IdFrameRateLabel, "Frame rate", 285, 344),
        Control(IdFrameRate, Kind::ComboBox, "", 332, 342, 77, 63, kList),
        // Spot
        Control(IdSpotGroup, Kind::GroupBox, "Spot", 423, 292, 145, 48),
        Label(IdFlyingSpotLabel, "Flying spot:", 432, 304),
        Control(IdFlyingSpot, Kind::StaticText, "", 509, 302, 53, 14),
        Label(IdCenterSpotLabel, "Center spot:", 432, 323),
        Control(IdCenterSpot, Kind::StaticText, "", 509, 321, 53, 14),
        // Area
        Control(IdAreaGroup, Kind::GroupBox, "Area", 423, 340, 145, 51),
        Control(IdAreaSetup, Kind::PushButton, "Setup...", 430, 353, 41, 15, kDisabled),
        Label(IdAreaAverageLabel, "Avg:", 499, 355),
        Control(IdAreaAverage, Kind::StaticText, "", 524, 352, 38, 14),
        Label(IdAreaMinLabel, "Min:", 431, 374),
        Control(IdAreaMin, Kind::StaticText, "", 454, 372, 38, 14),
        Label(IdAreaMaxLabel, "Max:", 499, 374),
        Control(IdAreaMax, Kind::StaticText, "", 524, 372, 38, 14),
        // Alarm
        Control(IdAlarmGroup, Kind::GroupBox, "Alarm", 423, 391, 145, 32),
        Control(IdAlarmSetup, Kind::PushButton, "Setup...", 433, 401, 41, 15),
        Control(IdAlarmStatus, Kind::OwnerDrawButton, "Inactive", 484, 401, 77, 15),
    };
    return t;
}
