#pragma once
// The main window: every control the operator uses, the camera connection it owns, the state the
// measurement, camera-control and recording code reads and writes, the enabling rules and the
// layout on resizing.
//
// Where the window's code lives: src/app/QuorvisDlg<Subsystem>.cpp holds the handlers of one
// subsystem and only applies results to the controls and the camera; the subsystem's folder
// (measurement/, controls/, recording/, about/, radiometry/, connection/) holds the plain logic
// that computes those results, in a library that links no Qt Widgets and is tested without them,
// and its dialogs and owner-drawn controls in a second library (`quorvis_<folder>_ui`).
// QuorvisDlgConnection.cpp with connection/CameraConfiguration.h is the model to follow.
//
// Who owns each member: the members below are grouped by the threads that touch them. Window-
// thread members are read and written on the window thread only. The image format is written by
// the camera layer's notification thread too, so its members are atomics. A few objects carry
// their own lock. What the worker's per-frame steps read of the window they read from one
// published copy (FrameStepSettings), never from the members it is built from. The alarm's
// run-time state belongs to the worker.
#include "app/DisplayWndSink.h"
#include "app/FrameStepSettings.h"
#include "app/QuorvisTypes.h"
#include "app/Resource.h"
#include "kx/KxAcquisitionStateManager.h"
#include "kx/KxDevice.h"
#include "kx/KxDisplayWnd.h"
#include "kx/KxGenParameter.h"
#include "kx/KxResult.h"
#include "measurement/AlarmRuntime.h"
#include "measurement/CColorButton.h"
#include "measurement/TriggerCounters.h"
#include "pipeline/FrameHooks.h"
#include "radiometry/RadiometricModel.h"
#include "win/Dialog.h"

#include <QIcon>
#include <QRect>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CAlarmSetupDlg;
class CAreaSetupDlg;
class CLogDlg;
class FrameRecorder;
class KxDeviceInfo;
class KxGenBrowserWnd;
class KxPipeline;
class KxStream;
class QComboBox;
class QPushButton;
class Thread;

class QuorvisDlg : public win::Dialog,
                   public KxGenEventSink,
                   public KxDeviceEventSink,
                   public KxAcquisitionStateEventSink,
                   public FrameHooks {
    Q_OBJECT
public:
    explicit QuorvisDlg(QWidget* parent = nullptr);
    ~QuorvisDlg() override;

    // Enables and disables the controls of the enabling rules for the current state. Does nothing
    // before the window is created.
    void UpdateControlStates();
    // The icon of a minimised window and of a drag.
    QIcon QueryDragIcon() const { return appIcon; }

    // ---- Connection (selection, connection, acquisition control, link loss, teardown) ----
    void ConnectDevice(const KxDeviceInfo* info);
    void TearDownConnection();
    // Creates and starts the worker, then sizes and starts the pipeline. False when the format is
    // not accepted, memory is short, or the worker or the pipeline did not start; `failure` then
    // says why, for the operator, and the caller tears the connection down.
    bool StartAcquisitionThread(std::string* failure = nullptr);
    // Stops and destroys the worker, and stops the pipeline. Window thread: called from another
    // thread (a per-frame step on the worker) it is posted to the window thread instead.
    void StopAcquisitionThread();
    void StartAcquisition();
    void StopAcquisition();
    void OnSelectConnect();                                   // command 1001
    void OnDisconnect();                                      // command 1003
    void OnPlay();                                            // command 1030
    void OnStop();                                            // command 1031
    qintptr OnOpenStream(quintptr startAcquisition, qintptr); // MSG_OPEN_STREAM
    qintptr OnCloseStream(quintptr, qintptr);                 // MSG_CLOSE_STREAM
    qintptr OnLinkLostMsg(quintptr, qintptr);                 // MSG_LINK_LOST
    qintptr OnLinkRecovery(quintptr, qintptr);                // MSG_LINK_RECOVERY
    qintptr OnLinkRestoredMsg(quintptr, qintptr);             // MSG_LINK_RESTORED
    qintptr OnAcquisitionStateMsg(quintptr, qintptr);         // MSG_ACQUISITION_STATE

    // Camera-layer callbacks (camera-layer threads).
    void OnParameterChanged(KxGenParameter* parameter) override;
    void OnLinkLost(KxDevice* device) override;
    void OnLinkRestored(KxDevice* device) override;
    void OnAcquisitionStateNotify(
        KxAcquisitionStateManager* manager, int state, std::uint32_t source, std::uint32_t reserved) override;

    // ---- Per-frame steps (worker thread) ----
    void EvaluateAlarm(const Thread& worker) override;
    void ShowTriggerInputs(const Thread& worker) override;

    // ---- Handlers of the other controls ----
    void OnDeviceControl();           // command 1019
    void OnCommunicationControl();    // command 1022
    void OnStreamControl();           // command 1025
    void OnPaletteChanged();          // selection change of 1062
    void OnFrameRateChanged();        // selection change of 1064
    void OnPixelFormatChanged();      // selection change of 1065
    void OnPresentationChanged();     // selection change of 1118
    void OnTemperatureRangeChanged(); // selection change of 1066
    void OnAutoFocus();               // command 1060
    void OnNuc();                     // command 1073
    void OnAutoAdjust();              // command 1068
    void OnAdjustOnce();              // command 1069
    void OnScaleKillFocus(int id);    // focus loss of 1038 and 1070
    void OnAreaSetup();               // command 1087
    void OnAlarmSetup();              // command 1072
    void OnSaveImg();                 // command 1063
    void OnSaveSeq();                 // command 1134
    void OnSaveBmp();                 // command 1095
    void OnSaveRaw();                 // command 1119
    void OnLog();                     // command 1109
    void OnCalibrate();               // command 1116
    void OnObjectParameters();        // command 1124
    void OnAbout();                   // command 1097
    void OnStatusTick();              // status timer 64
    // Pre-filter routes: pointer movement over the display window (client coordinates), Enter in
    // a scale edit (1038 or 1070), left-button press on a focus button (1136, 1137) and the left-
    // button release on one, or anywhere after a press. Each returns true when the event is consumed.
    bool OnDisplayPointerMove(const QPoint& position);
    bool OnScaleEnter(int editId);
    bool OnFocusButtonPress(int buttonId);
    bool OnFocusButtonRelease(int buttonId);

    // Writes the model's object parameters to the camera and recomputes (object parameters dialog).
    void WriteObjectParameters();
    // Opens the parameter browser of `member` on `parameters`, or brings the open one to the front.
    void OpenBrowser(KxGenBrowserWnd*& member, KxGenParameterArray* parameters, const KxString& title);

    // ---- Members: window thread only ----
    QIcon appIcon;
    QRect lastClientRect;
    std::int32_t layoutFrozen = 1;
    // Controls that code addresses as objects.
    CColorButton* saveSeqButton = nullptr;      // 1134, owner-drawn
    CColorButton* alarmStatusButton = nullptr;  // 1082, owner-drawn
    QComboBox* presentationCombo = nullptr;     // 1118
    QComboBox* paletteCombo = nullptr;          // 1062
    QComboBox* pixelFormatCombo = nullptr;      // 1065
    QComboBox* temperatureRangeCombo = nullptr; // 1066
    QComboBox* frameRateCombo = nullptr;        // 1064
    // The camera. Camera-layer callbacks use it too, but only while they are registered: it is
    // set before the sinks are registered and freed after they are unregistered.
    KxDevice* device = nullptr;
    KxStream* stream = nullptr;
    KxString connectionId;
    std::uint8_t acquisitionRunning = 0; // published
    std::uint8_t seqInProgress = 0;
    std::uint8_t loggingActive = 0;
    std::int32_t logTickCounter = 0;
    std::int32_t logIntervalTicks = 120;
    // Created and destroyed here; the worker it runs never reads this pointer (the per-frame
    // steps are handed their Thread).
    Thread* acquisitionThread = nullptr;
    KxGenBrowserWnd* deviceBrowser = nullptr;
    KxGenBrowserWnd* communicationBrowser = nullptr;
    KxGenBrowserWnd* streamBrowser = nullptr;
    KxDisplayWnd displayWnd;
    DisplayWndSink displaySink{displayWnd}; // what the worker shows its pictures through
    KxAcquisitionStateManager* acquisitionManager = nullptr;
    std::uint8_t lowGainUnavailable = 0;
    PresentationUnit presentationUnit = PresentationSignal;
    std::int32_t irWindowing = 0;
    std::uint8_t imageFlipped = 0;
    CameraFamily cameraFamily = 0; // published
    std::uint32_t statusTimerId = 0;
    std::int16_t autoAdjust = 0;        // set at initialisation
    IrFormat irFormat = IrFormatSignal; // published; always one of the three formats
    std::uint8_t flyingSpotActive = 0;
    bool focusMotorStarted = false; // a focus button's press moved the motor; the next release stops it
    std::uint8_t areaActive = 1;
    AlarmSettings alarmSettings; // published
    AlarmArming alarmArming;     // published: arming asks the worker to restart the alarm's times
    std::uint8_t frameRateSelectable = 0;
    float scaleLow = 0.0f;
    float scaleHigh = 0.0f;
    std::uint32_t seqFrameCount = 10;
    // The status refresh rewrites the scale edits once (after "Adjust once", a unit or a format change).
    std::uint8_t scaleRefreshPending = 0;

    // ---- Members: written by camera-layer threads (atomic) ----
    // The image size and format follow the camera: written on the window thread and by
    // OnParameterChanged on the camera layer's thread. Only a format the window accepts is stored.
    std::atomic<std::int32_t> imageWidth{320};
    std::atomic<std::int32_t> imageHeight{240};
    std::atomic<std::int32_t> pixelFormat{0};
    std::atomic<std::int32_t> bytesPerPixel{0};
    std::atomic<bool> sizeUpdatesSuppressed{false}; // written by the window, read by the notifications

    // ---- Members: shared under their own locks ----
    // Serialises the camera-feature sequences that select a port and then read or write its
    // state ("CurrentPort" then "CurrentIOState"/"CurrentIOConfig"), from any thread. Every write
    // of the alarm's output goes under it too (family 2 included), and it guards alarmOutputOn.
    std::mutex deviceFeatureLock;
    // The output the alarm has switched on and not yet off (0: none); under deviceFeatureLock.
    int alarmOutputOn = 0;
    // Written by the window thread under pipelineLock (below), which OnParameterChanged takes to
    // resize it.
    KxPipeline* pipeline = nullptr;
    // Constants (with the gain reference), object parameters and flags; changed and read as one
    // consistent state under the model's own lock, from every thread.
    RadiometricModel radiometricModel;
    // Trigger events counted from camera notifications: the program's counters (atomics), which
    // outlive every connection and every window.
    measurement::TriggerEventCounters& triggerEventCounters = measurement::ProgramTriggerEventCounters();

    // ---- Members: read by the worker (published) ----
    // The current copy of what the per-frame steps read (alarm settings and arming, irFormat,
    // cameraFamily, acquisitionRunning, the device). Any thread; the copy never changes.
    std::shared_ptr<const FrameStepSettings> FrameStepSettingsNow() const;
    // Builds a new copy from the members marked "published" and replaces the current one whole.
    // The window thread calls it after changing any of them.
    void PublishFrameStepSettings();

    // ---- Members: worker only ----
    // The alarm's run-time state: read and written by the per-frame steps on the worker alone.
    // The window sets its start value at construction, before any worker runs, and afterwards
    // only asks for a restart of its times through alarmArming.
    AlarmRuntime alarmRuntime;

protected:
    void DoDataExchange(win::DataExchange& dx) override;
    bool OnInitDialog() override;
    bool PreFilter(QWidget* target, QEvent* event) override;
    void OnTimer(unsigned id) override;
    void OnSize(win::SizeType type, int cx, int cy) override;
    void OnClose() override;
    void OnCancel() override;
    void paintEvent(QPaintEvent* event) override;
    // "Connected": a device exists and reports itself connected.
    virtual bool IsDeviceConnected() const;
    // Starts a new worker's thread (Thread::Start).
    virtual bool StartWorker(Thread& worker);
    // Runs the area set-up dialog modally; returns the button that ended it.
    virtual int RunAreaSetup(CAreaSetupDlg& dialog);
    // Runs one of the radiometry and information dialogs (calibration, object parameters, About)
    // modally; returns the button that ended it.
    virtual int RunDialog(win::Dialog& dialog);
    // Runs the alarm set-up dialog modally; returns the button that ended it.
    virtual int RunAlarmSetup(CAlarmSetupDlg& dialog);
    // Runs the log settings dialog modally; returns the button that ended it.
    virtual int RunLogSettings(CLogDlg& dialog);
    // The trigger event a parameter notification stands for (families 2 and 3), counted and shown
    // on the window thread. Any thread; needs no device (it reads the notified node).
    void OnTriggerNotification(const KxGenParameter& parameter);
    // The image-size part of OnParameterChanged ("Width", "Height", "PixelFormat"): a format that
    // is not accepted, or whose buffers cannot be allocated, is refused with a message and the
    // window keeps its format.
    void OnFormatNotification(const std::string& feature, const KxGenParameterArray& parameters);

private:
    void BuildMessageTable();

    // Guards the pointer below; held only to copy or replace it, never while building a copy.
    mutable std::mutex frameStepSettingsLock;
    std::shared_ptr<const FrameStepSettings> frameStepSettings;

    // ---- Connection state ----
    // Private state of the connection code (QuorvisDlgConnection.cpp) goes here.
    // Guards `pipeline` against OnParameterChanged, which resizes it on the camera layer's thread,
    // while the window thread sizes, replaces or destroys it. Never held across a feature write.
    std::mutex pipelineLock;
    // Identification and configuration of a newly connected camera, up to the start of the worker.
    void ConfigureCamera();
    // Tears the connection down, then tells the operator `reason` and that the connection is closed.
    void AbandonConnection(const std::string& reason);
    // Off the window thread: posts `operation` to the window thread and returns true.
    bool PostToWindowThread(void (QuorvisDlg::*operation)());
    // The temperature-range list from the camera's calibration cases.
    void FillTemperatureRanges();
    // A camera with several sources whose class is "Transmitter".
    bool IsMultiSourceTransmitter() const;
    // ---- End of connection state ----

    // ---- Measurement and status state (QuorvisDlgMeasurement.cpp, QuorvisDlgStatus.cpp) ----
    // Set while a scale entry runs: its message box takes the focus, which must not start a
    // second entry (and a second box) from the focus loss.
    bool scaleEntryRunning = false;
    // Watches the program's windows for the pointer leaving the image (installed at initialisation).
    QObject* pointerWatcher = nullptr;
    void WatchPointer();
    // Reads the scale edits back and stores the edit's limit as a raw value in the worker.
    void ApplyScaleEntry(int editId);
    // The pointer is over another window of the program: arrow, and no flying spot readout.
    void OnPointerElsewhere();
    // A new worker takes the window's display-scale and area choices.
    void ApplyMeasurementSettings(Thread& worker);
    // The model's state as the window converts with it: its camera family is the window's.
    RadiometricState ConversionState() const;
    // Shows or hides the unit label beside the scale edits for presentationUnit.
    void UpdateUnitLabel();
    // The alarm's status button: caption and background. Window thread.
    void ShowAlarmStatus(const char* caption, AlarmColour colour);
    // Switches off an output the alarm left on (when the alarm is disarmed, acquisition stops, or
    // the connection ends); nothing when none is on or the camera is known lost. Window thread.
    void SwitchAlarmOutputOff();
    // ---- End of measurement and status state ----

    // ---- Recording state (QuorvisDlgRecording.cpp) ----
    // The file writers each new worker serves its save requests with. They outlive the workers and
    // report to the window only by posting to it.
    std::shared_ptr<FrameRecorder> recorder;
    FrameRecorder* RecorderForWorker();
    // Why the last recording ended early, shown after the stream statistics until the next save
    // request (window thread).
    std::string recordingNotice;
    void ClearRecordingNotice() { recordingNotice.clear(); }
    // The log step of the status tick: reads the camera's temperatures and writes the line.
    void WriteTemperatureLogLine(const Thread& worker);
    // ---- End of recording state ----
};
