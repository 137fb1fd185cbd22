#pragma once
// What the main window's per-frame steps (EvaluateAlarm, ShowTriggerInputs) read of the window.
// They run on the worker, so they never read the window's members: the window builds one of these
// whenever a value in it changes and publishes it whole, and a step takes the current copy once
// per frame. A published copy is never changed, so holding one needs no lock.
#include "app/QuorvisTypes.h"
#include "measurement/AlarmSettings.h"

class KxDevice;

struct FrameStepSettings {
    AlarmSettings alarm;
    AlarmArming alarmArming; // a new count restarts the alarm's times on the worker
    IrFormat irFormat = IrFormatSignal;
    CameraFamily cameraFamily = 0;
    bool acquisitionRunning = false;
    // The connected camera, for the steps' feature writes. A worker runs only while it exists:
    // the window starts the worker after connecting and stops it before freeing the device.
    KxDevice* device = nullptr;
};
