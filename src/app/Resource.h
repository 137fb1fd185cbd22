#pragma once
// Numbers of the main window's dialog, controls, timer and messages.

namespace res {

constexpr int kMainDialog = 102;
constexpr int kAppIcon = 128;

// Controls of the main window.
enum ControlId : int {
    // Connection
    IdSelectConnect = 1001,
    IdDisconnect = 1003,
    IdAbout = 1097,
    IdIpAddress = 1011,
    IdMacAddress = 1005,
    IdManufacturer = 1006,
    IdModel = 1007,
    IdDeviceName = 1008,
    // Acquisition Control
    IdAcquisitionGroup = 1037,
    IdPlay = 1030,
    IdStop = 1031,
    // Parameters and Controls
    IdParametersGroup = 1034,
    IdCommunicationControl = 1022,
    IdDeviceControl = 1019,
    IdStreamControl = 1025,
    // Recording Control
    IdSaveImg = 1063,
    IdSaveBmp = 1095,
    IdSaveRaw = 1119,
    IdLog = 1109,
    IdSaveSeq = 1134,
    IdFrameCount = 1135,
    // Trig
    IdPort1Count = 1084,
    IdPort1Level = 1122,
    IdPort2Count = 1083,
    IdPort2Level = 1123,
    // Display Control
    IdPresentation = 1118,
    IdPalette = 1062,
    IdAutoAdjust = 1068,
    IdAdjustOnce = 1069,
    IdScaleLow = 1038,
    IdScaleHigh = 1070,
    IdScaleUnit = 1071,
    // Display
    IdDisplayGroup = 1035,
    IdDisplayPlaceholder = 1036,
    IdStatusLine = 1039,
    // Camera Control
    IdCameraControlGroup = 1099,
    IdAutoFocus = 1060,
    IdFocusMinus = 1136,
    IdFocusPlus = 1137,
    IdNuc = 1073,
    IdCalibrate = 1116,
    IdObjectParameters = 1124,
    IdPixelFormat = 1065,
    IdPixelFormatLabel = 1100,
    IdTemperatureRange = 1066,
    IdTemperatureRangeLabel = 1101,
    IdFrameRate = 1064,
    IdFrameRateLabel = 1102,
    // Spot
    IdSpotGroup = 1103,
    IdFlyingSpot = 1067,
    IdFlyingSpotLabel = 1104,
    IdCenterSpot = 1113,
    IdCenterSpotLabel = 1115,
    // Area
    IdAreaGroup = 1105,
    IdAreaSetup = 1087,
    IdAreaAverage = 1086,
    IdAreaAverageLabel = 1106,
    IdAreaMin = 1088,
    IdAreaMinLabel = 1107,
    IdAreaMax = 1089,
    IdAreaMaxLabel = 1108,
    // Alarm
    IdAlarmGroup = 1098,
    IdAlarmSetup = 1072,
    IdAlarmStatus = 1082,
    // The camera layer's display window, a child of the main window.
    IdDisplayWindow = 10000,
};

// The status refresh timer.
constexpr unsigned kStatusTimerId = 64;
constexpr unsigned kStatusTimerPeriodMs = 500;

} // namespace res

// Messages of the main window.
constexpr unsigned MSG_LINK_RECOVERY = 0x4832;
constexpr unsigned MSG_OPEN_STREAM = 0x4833;
constexpr unsigned MSG_CLOSE_STREAM = 0x4834;
constexpr unsigned MSG_LINK_LOST = 0x4838;
constexpr unsigned MSG_LINK_RESTORED = 0x4839;
constexpr unsigned MSG_ACQUISITION_STATE = 0x4840;
