// Selection, connection, acquisition control, link loss and teardown of the main window.
#include "app/QuorvisDlg.h"

#include "connection/CameraConfiguration.h"
#include "connection/ConnectionRules.h"
#include "connection/ImageFormat.h"
#include "controls/PixelFormat.h"
#include "kx/KxDeviceFinderWnd.h"
#include "kx/KxDeviceGEV.h"
#include "kx/KxDeviceInfo.h"
#include "kx/KxGenBrowserWnd.h"
#include "kx/KxGenStateStack.h"
#include "kx/KxOptionalFeatures.h"
#include "kx/KxStreamGEV.h"
#include "kx/KxStreamPipeline.h"
#include "pipeline/Thread.h"
#include "sys/Paths.h"
#include "sys/SysTime.h"
#include "win/Cursor.h"
#include "win/MessageBox.h"

#include <QThread>

#include <new>
#include <string>
#include <utility>

using namespace res;

namespace {

// Passed to SetBufferCount once the buffer size is set, so the stream's memory is eight times the
// format's BufferSize(). That product is why StartAcquisitionThread catches std::bad_alloc around
// the pipeline calls.
constexpr std::uint32_t kPipelineBufferCount = 8;

// The acquisition-dependent controls that Play enables and Stop disables.
constexpr int kAcquisitionControls[] = {IdAreaSetup, IdPalette, IdSaveImg, IdSaveBmp, IdSaveRaw, IdSaveSeq};

void FillList(win::Dialog& dialog, int id, const connection::ListContent& list)
{
    // The old entries go first, so a list from the previous camera never mixes with the new one.
    // The selection is set last because it refers to the entries just added.
    dialog.ComboResetContent(id);
    for (const connection::ListEntry& entry : list.entries)
        dialog.ComboAddString(id, QString::fromStdString(entry.text), entry.data);
    dialog.ComboSetCurSel(id, list.selection);
}

// Points a GigE Vision camera's stream channel 0 at the stream's local address and port.
void SetStreamDestination(KxDevice* device, KxStream* stream)
{
    // Both casts must succeed. With another transport, or a null pointer, dynamic_cast gives null
    // and nothing is written, which lets OnOpenStream call this without asking for the transport
    // first.
    auto* gevDevice = dynamic_cast<KxDeviceGEV*>(device);
    auto* gevStream = dynamic_cast<KxStreamGEV*>(stream);
    if (gevDevice && gevStream)
        gevDevice->SetStreamDestination(gevStream->GetLocalIPAddress(), gevStream->GetLocalPort(), 0)
            .Report("Stream destination");
}

// Takes the member by reference and nulls it, so a second call does nothing: OnLinkRecovery closes
// the browsers, and a later teardown goes over the same three members again.
void CloseBrowser(KxGenBrowserWnd*& browser)
{
    if (!browser)
        return;
    // A browser that the operator closed has no window any more, but its object still exists.
    // Close is skipped then and only the object is deleted.
    if (browser->GetHandle())
        browser->Close();
    delete browser;
    browser = nullptr;
}

} // namespace

// ---- Selection and connection --------------------------------------------------------------

void QuorvisDlg::OnSelectConnect()
{
    KxDeviceFinderWnd finder;
    finder.SetTitle("GEV Device Selection");
    const KxResult result = finder.ShowModal(nullptr);
    // Tested before the general failure check below, which returns without a word. Only this
    // result tells the operator why nothing was connected.
    if (result.GetCode() == KxResult::InvalidSelection) {
        win::MessageBox(this,
            "Invalid selection. Please select a GEV Device connected through an Ostra network "
            "card configuration.",
            "Quorvis", win::MbOk);
        return;
    }
    if (result.IsFailure() || !finder.GetSelected())
        return;

    win::WaitCursor wait;
    // Qt's repaint draws at once instead of queueing. The connection that follows keeps the window
    // thread busy, so a queued update would leave the area under the finder undrawn until it ends.
    repaint();
    if (const KxDeviceInfo* selected = finder.GetSelected())
        ConnectDevice(selected);
    else
        win::MessageBox(this, "No device selected.", "Error", win::MbIconInformation);
}

// Builds the connection in dependency order: device, stream on the resolved connection, pipeline
// on the stream, event sinks, then ConfigureCamera. If the device or the stream fails,
// TearDownConnection releases what exists so far; it accepts a half-built connection because its
// steps test what they release.
void QuorvisDlg::ConnectDevice(const KxDeviceInfo* info)
{
    // Runs before the null check, so a null info still ends the current connection. The members
    // below are then overwritten without losing a live device or stream.
    TearDownConnection();
    if (!info)
        return;

    KxResult result;
    device = KxDevice::CreateAndConnect(info, &result);
    if (result.IsFailure() || !device) {
        TearDownConnection();
        return;
    }

    KxGenParameterArray* communication = device->GetCommunicationParameters();
    communication->SetIntegerValue("AnswerTimeout", 1000).Ignore();
    communication->SetIntegerValue("CommandRetryCount", 5).Ignore();

    // The resolved identifier is kept in the member because OnOpenStream opens the stream again
    // later without having the KxDeviceInfo.
    const connection::ConnectionTarget target = connection::ResolveConnectionTarget(*info, connectionId);
    connectionId = target.connectionId;

    stream = KxStream::CreateAndOpen(connectionId, &result);
    if (result.IsFailure() || !stream) {
        TearDownConnection();
        return;
    }

    // This comes after the stream is open, since the destination is the stream's own local address
    // and port. A failed negotiation is reported but does not end the connection.
    if (target.gigEVision) {
        if (auto* gevDevice = dynamic_cast<KxDeviceGEV*>(device))
            gevDevice->NegotiatePacketSize(0, 0).Report("Packet-size negotiation");
        SetStreamDestination(device, stream);
    }

    {
        // The pointer is set, resized and deleted under pipelineLock, because OnFormatNotification
        // can run on another thread and would otherwise use a pipeline that is being replaced.
        std::lock_guard lock(pipelineLock);
        pipeline = new KxStreamPipeline(stream);
    }

    // From here on notifications can arrive while ConfigureCamera is still working.
    // TearDownConnection removes the parameter registrations with the same loop before it frees
    // the device.
    device->RegisterEventSink(this).Report("Registration for link events");
    KxGenParameterArray* parameters = device->GetParameters();
    for (std::uint32_t i = 0; i < parameters->GetCount(); ++i) {
        if (KxGenParameter* node = parameters->Get(i))
            node->RegisterEventSink(this).Report("Registration for parameter changes");
    }

    ConfigureCamera();
}

// Needs device, stream and pipeline. It ends either with the worker and the pipeline started and
// the controls filled, or in AbandonConnection, after which device is null and the method must
// return at once. Acquisition itself waits for Play.
void QuorvisDlg::ConfigureCamera()
{
    KxGenParameterArray* parameters = device->GetParameters();

    // Identification, geometry and pixel format. A family-2 camera gives its calibration
    // constants before its temperature-linear mode is switched off.
    const connection::CameraSetup previous{cameraFamily, imageWidth.load(), imageHeight.load(), irWindowing,
        imageFlipped != 0, lowGainUnavailable != 0, radiometricModel.TemperatureLinearAvailable()};
    // The callback passes family 2 as a literal because cameraFamily still holds the previous
    // camera's value; the new one is copied from the result below.
    const connection::Identification id = connection::IdentifyAndConfigure(*parameters, previous,
        [&] { radiometricModel.LoadFromCamera(*parameters, 2, RadiometricModel::LoadPart::ConstantsOnly); });
    const connection::CameraSetup& setup = id.setup;
    cameraFamily = setup.cameraFamily;
    irWindowing = setup.irWindowing;
    imageFlipped = setup.imageFlipped ? 1 : 0;
    lowGainUnavailable = setup.lowGainUnavailable ? 1 : 0;
    radiometricModel.SetTemperatureLinearAvailable(setup.temperatureLinearAvailable);

    // The rest of the radiometric constants and the object parameters (the model recomputes its
    // derived terms when radiometry is available).
    radiometricModel.LoadFromCamera(*parameters, cameraFamily,
        cameraFamily == 2 ? RadiometricModel::LoadPart::AllButConstants : RadiometricModel::LoadPart::All);

    // The window's present choices go in, and the format, unit and gain reference to use with this
    // camera come back in controls.settings. They are copied back below, each next to the list
    // that shows it.
    connection::WindowSettings current;
    current.irFormat = irFormat;
    current.presentationUnit = presentationUnit;
    current.gainReference = radiometricModel.GetGainReference();
    current.radiometryAvailable = radiometricModel.RadiometryAvailable();
    const connection::ConnectionControls controls = connection::ReadConnectionControls(*parameters, setup, current);

    // If the camera gave no pixel format, the member keeps its earlier value, and that value is
    // what the acceptance check below judges.
    if (controls.pixelFormat)
        pixelFormat = static_cast<std::int32_t>(*controls.pixelFormat);
    // The camera's geometry sizes buffers only once it is accepted.
    const connection::ImageFormat format{
        setup.imageWidth, setup.imageHeight, pixelFormat, connection::BytesPerPixel(pixelFormat)};
    if (!format.IsAccepted() || format.BufferSize() == 0) {
        AbandonConnection(connection::RefusedFormatText(format));
        return;
    }
    imageWidth = static_cast<std::int32_t>(setup.imageWidth);
    imageHeight = static_cast<std::int32_t>(setup.imageHeight);
    SetItemText(IdIpAddress, QString::fromStdString(controls.ipAddress));
    SetItemText(IdMacAddress, QString::fromStdString(controls.macAddress));
    SetItemText(IdManufacturer, QString::fromStdString(id.vendorName));
    SetItemText(IdModel, QString::fromStdString(id.modelName));
    SetItemText(IdDeviceName, QString::fromStdString(controls.name));

    acquisitionRunning = 0;
    FillList(*this, IdFrameRate, controls.frameRates);
    if (controls.frameRateSelectable)
        frameRateSelectable = 1;

    FillList(*this, IdPixelFormat, controls.pixelFormats);
    // An empty optional means no change: the label stays as it was. The temperature ranges and the
    // presentation control below follow the same rule.
    if (controls.celsiusLabelVisible)
        ShowItem(IdScaleUnit, *controls.celsiusLabelVisible);
    irFormat = static_cast<IrFormat>(controls.settings.irFormat);

    if (controls.fillTemperatureRanges)
        FillTemperatureRanges();
    else if (controls.temperatureRanges)
        FillList(*this, IdTemperatureRange, *controls.temperatureRanges);
    radiometricModel.SetGainReference(controls.settings.gainReference);

    FillList(*this, IdPresentation, controls.presentations);
    presentationUnit = static_cast<PresentationUnit>(controls.settings.presentationUnit);
    UpdateUnitLabel(); // a family-2 connection shows Signal, whatever the label showed before
    if (controls.presentationEnabled)
        EnableItem(IdPresentation, *controls.presentationEnabled);

    connection::ProgramEventLogic(*parameters, cameraFamily, this);

    // A timer that is already running is kept rather than doubled. TearDownConnection kills it and
    // sets the id back to 0, so the next connection starts a new one.
    if (statusTimerId == 0)
        statusTimerId = SetTimer(kStatusTimerId, kStatusTimerPeriodMs);

    acquisitionManager = new KxAcquisitionStateManager(device, stream, 0);
    acquisitionManager->RegisterEventSink(this).Report("Registration for acquisition-state changes");

    // Published before the worker starts, so that its first per-frame step, such as EvaluateAlarm,
    // reads this connection's settings and not those left by the teardown.
    PublishFrameStepSettings();
    std::string failure;
    if (!StartAcquisitionThread(&failure)) {
        AbandonConnection(failure);
        return;
    }
    UpdateControlStates();
}

// Tears down first and then shows the box, so no half-configured camera stays connected while the
// operator reads. The reason must be a full sentence: "The acquisition thread could not be
// started." becomes "The acquisition thread could not be started. The connection is closed."
void QuorvisDlg::AbandonConnection(const std::string& reason)
{
    TearDownConnection();
    win::MessageBox(
        this, QString::fromStdString(reason + " The connection is closed."), "Quorvis", win::MbOk | win::MbIconError);
}

void QuorvisDlg::FillTemperatureRanges()
{
    if (!device)
        return;
    if (const auto ranges = connection::ReadTemperatureRanges(*device->GetParameters()))
        FillList(*this, IdTemperatureRange, *ranges);
    else
        ComboResetContent(IdTemperatureRange); // no cases: nothing of the previous camera's list
}

// ---- Worker and pipeline -------------------------------------------------------------------

bool QuorvisDlg::StartAcquisitionThread(std::string* failure)
{
    // Lets each failing step return false and hand over its text in one statement. A null failure
    // pointer drops the text. On false the worker may already exist or run, so the caller has to
    // tear down, as ConfigureCamera and OnOpenStream do through AbandonConnection.
    const auto fail = [failure](std::string text) {
        if (failure)
            *failure = std::move(text);
        return false;
    };
    bytesPerPixel = connection::BytesPerPixel(pixelFormat);
    const connection::ImageFormat format{imageWidth, imageHeight, pixelFormat, bytesPerPixel};
    // Only accepted formats are stored; checked again where the sizes are used, with the pixel
    // size that the buffers need.
    if (!format.IsAccepted() || format.BufferSize() == 0)
        return fail(connection::RefusedFormatText(format));

    // If new throws, acquisitionThread is not assigned and keeps the null left by
    // StopAcquisitionThread, so the teardown that follows has no worker to stop.
    try {
        acquisitionThread = new Thread(this, &displaySink, device, pipeline, imageWidth, imageHeight, cameraFamily,
            irWindowing, imageFlipped != 0);
    } catch (const std::bad_alloc&) {
        return fail(connection::OutOfMemoryText(format));
    }
    // Everything the worker is given is set between its construction and StartWorker. Once it
    // runs, these calls would compete with its frame processing.
    acquisitionThread->SetBaseFolder(sys::PicturesFolder());
    acquisitionThread->SetRadiometricModel(&radiometricModel);
    acquisitionThread->SetRecorder(RecorderForWorker());
    // A new worker starts with the bounds of signal output; the camera may send another format.
    acquisitionThread->SetIrFormat(irFormat);
    ApplyMeasurementSettings(*acquisitionThread);
    if (!StartWorker(*acquisitionThread))
        return fail("The acquisition thread could not be started.");

    KxResult started;
    {
        // Held across size, count and start, so that a format notification cannot resize the
        // buffers between these steps.
        std::lock_guard lock(pipelineLock);
        // Without a pipeline there is nothing to feed the worker, but the worker runs, and this
        // counts as success.
        if (!pipeline)
            return true;
        try {
            // Each step runs only if the one before it succeeded, so started holds the first
            // failure and its code reaches the message below.
            started = pipeline->SetBufferSize(static_cast<std::uint32_t>(format.BufferSize()));
            if (started.IsOK())
                started = pipeline->SetBufferCount(kPipelineBufferCount);
            if (started.IsOK())
                started = pipeline->Start();
        } catch (const std::bad_alloc&) {
            return fail(connection::OutOfMemoryText(format));
        }
    }
    if (started.IsFailure())
        return fail("The image stream could not be started (" + started.GetCodeString().GetUnicode() + ").");
    return true;
}

bool QuorvisDlg::StartWorker(Thread& worker)
{
    return worker.Start();
}

// Returns true when the caller is off the window thread: the operation is then queued and the
// caller must return without assuming it is done. For example, StopAcquisitionThread on the worker
// queues itself and returns; the window thread then calls it again, gets false here and does the
// work.
bool QuorvisDlg::PostToWindowThread(void (QuorvisDlg::*operation)())
{
    if (QThread::currentThread() == thread())
        return false;
    // With this as the context object, Qt runs the call on the window's thread and drops it if the
    // window is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, operation] { (this->*operation)(); }, Qt::QueuedConnection);
    return true;
}

void QuorvisDlg::StopAcquisitionThread()
{
    // Only the window thread stops and destroys the worker: called on the worker itself (from a
    // per-frame step), Stop could not wait for it and destroying it there would end the process.
    if (PostToWindowThread(&QuorvisDlg::StopAcquisitionThread))
        return;
    // The worker ends before pipelineLock is taken, so the window never waits for it while holding
    // that lock. Repeated calls do nothing, as the pointer is null and the pipeline is no longer
    // started.
    if (acquisitionThread) {
        acquisitionThread->Stop();
        delete acquisitionThread;
        acquisitionThread = nullptr;
    }
    std::lock_guard lock(pipelineLock);
    if (pipeline && pipeline->IsStarted())
        pipeline->Stop().Report("Pipeline stop");
}

// ---- Play and Stop -------------------------------------------------------------------------

void QuorvisDlg::StartAcquisition()
{
    if (!device)
        return;
    KxGenParameterArray* parameters = device->GetParameters();
    // Null when the camera has no such node; the uses below test it, and acquisition then starts
    // without the lock.
    KxGenInteger* locked = parameters->GetInteger("TLParamsLocked");

    if (stream) {
        {
            std::lock_guard lock(pipelineLock);
            if (pipeline)
                pipeline->Reset().Report("Pipeline reset");
        }
        stream->GetParameters()->ExecuteCommand("Reset").Ignore();
    }

    // A mode that is missing or cannot be read is none of the known ones.
    const std::string modeText = kx::ReadEnumText(*parameters, "AcquisitionMode").value_or("");
    switch (connection::ClassifyAcquisitionMode(modeText)) {
    case connection::AcquisitionModeKind::Continuous:
        // In continuous mode the transport parameters stay locked until StopAcquisition writes 0.
        // Only this case sets acquisitionRunning, and EvaluateAlarm returns early without it, so
        // single and multi-frame modes raise no alarm.
        if (locked)
            locked->SetValue(1).Ignore();
        acquisitionRunning = 1;
        PublishFrameStepSettings();
        break;
    case connection::AcquisitionModeKind::SingleOrMulti:
        if (locked) {
            // While the flag is set, OnParameterChanged drops Width, Height and PixelFormat
            // notifications. The flag covers the lock being toggled and the 100 ms after it, so
            // that late ones are dropped as well.
            sizeUpdatesSuppressed = true;
            locked->SetValue(1).Ignore();
            locked->SetValue(0).Ignore();
            sys::Sleep(100);
            sizeUpdatesSuppressed = false;
        }
        break;
    case connection::AcquisitionModeKind::Other: break;
    }

    if (acquisitionManager)
        acquisitionManager->Start().Report("Acquisition start");

    EnableItem(IdAreaSetup, true);
    EnableItem(IdPalette, true);
    EnableItem(IdSaveBmp, true);
    EnableItem(IdSaveRaw, true);
    // Play enables the buttons whatever the acquisition mode; "Save SEQ" stays off while a
    // recording runs.
    EnableItem(IdSaveImg, controls::SaveImgEnabled(true, irFormat));
    EnableItem(IdSaveSeq, controls::SaveSeqEnabled(true, irFormat, seqInProgress != 0));

    if (acquisitionThread) {
        // Tick and frame count restart together, so that frames counted since startTick belong to
        // this run alone.
        acquisitionThread->startTick = sys::GetTickCount();
        acquisitionThread->framesReceived = 0;
    }
}

void QuorvisDlg::StopAcquisition()
{
    // Cleared and published before the output is switched off. In the other order, an alarm
    // evaluation could still find the acquisition running under deviceFeatureLock and switch the
    // output on again.
    acquisitionRunning = 0;
    PublishFrameStepSettings();
    SwitchAlarmOutputOff();
    if (acquisitionManager)
        acquisitionManager->Stop().Report("Acquisition stop");
    if (device) {
        if (KxGenInteger* locked = device->GetParameters()->GetInteger("TLParamsLocked"))
            locked->SetValue(0).Ignore();
    }
    if (stream)
        stream->AbortQueuedBuffers().Report("Abort of the queued buffers");
    sys::Sleep(100);
    sizeUpdatesSuppressed = false;
    for (int id : kAcquisitionControls)
        EnableItem(id, false);
}

void QuorvisDlg::OnPlay()
{
    if (!IsDeviceConnected())
        return;
    StartAcquisition();
    UpdateControlStates();
}

void QuorvisDlg::OnStop()
{
    if (!IsDeviceConnected())
        return;
    StopAcquisition();
    UpdateControlStates();
}

// ---- Stream close and reopen ---------------------------------------------------------------

qintptr QuorvisDlg::OnCloseStream(quintptr, qintptr)
{
    // Worker and pipeline stop before the stream they read from is closed. The stream and pipeline
    // objects stay allocated; OnOpenStream or the teardown frees them.
    if (stream && stream->IsOpen()) {
        StopAcquisitionThread();
        stream->Close().Report("Stream close");
    }
    return 0;
}

bool QuorvisDlg::IsMultiSourceTransmitter() const
{
    if (!IsDeviceConnected())
        return false;
    KxGenParameterArray* parameters = device->GetParameters();
    KxGenEnum* deviceClass = parameters->GetEnum("GevDeviceClass");
    KxString text;
    // True only if the source selector exists and the device class can be read as "Transmitter". A
    // missing node or a failed read gives false, and OnOpenStream then leaves the source selection
    // alone.
    return parameters->GetEnum("SourceSelector") && deviceClass && deviceClass->GetValue(text).IsOK() &&
        text.GetUnicode() == "Transmitter";
}

// Rebuilds stream, pipeline and worker on a device that stayed connected. A nonzero
// startAcquisition also resumes acquisition, but only if worker and pipeline started.
qintptr QuorvisDlg::OnOpenStream(quintptr startAcquisition, qintptr)
{
    if (!IsDeviceConnected())
        return 0;
    std::string failure; // why the worker or the pipeline did not start
    {
        // Undoes the source selection when the stream is open again.
        KxGenStateStack stateStack(device->GetParameters());
        // Selects the acquisition manager's source before the stream destination is written below,
        // so that the write is made with that source selected.
        if (IsMultiSourceTransmitter() && acquisitionManager)
            stateStack.SetEnumValue("SourceSelector", std::int64_t(acquisitionManager->GetSource())).Ignore();

        if (acquisitionThread)
            StopAcquisitionThread();
        if (stream) {
            // A stream browser shows the node map of the stream about to be freed.
            CloseBrowser(streamBrowser);
            {
                std::lock_guard lock(pipelineLock);
                // The pipeline was built on the stream, so it goes before the stream is freed.
                delete pipeline;
                pipeline = nullptr;
            }
            KxStream::Free(stream);
            stream = nullptr;
        }

        KxResult result;
        stream = KxStream::CreateAndOpen(connectionId, &result);
        if (result.IsOK() && stream) {
            {
                std::lock_guard lock(pipelineLock);
                pipeline = new KxStreamPipeline(stream);
            }
            SetStreamDestination(device, stream);
            if (StartAcquisitionThread(&failure) && startAcquisition != 0)
                StartAcquisition();
        } else if (stream) {
            KxStream::Free(stream);
            stream = nullptr;
        }

        SetItemText(IdStatusLine, QString());
        UpdateControlStates();
    }
    // After the state stack has made its camera writes: the teardown frees the camera.
    if (!failure.empty())
        AbandonConnection(failure);
    return 0;
}

// ---- Camera notifications -------------------------------------------------------------------

void QuorvisDlg::OnParameterChanged(KxGenParameter* parameter)
{
    KxString name;
    if (!parameter || parameter->GetName(name).IsFailure())
        return;
    // Called for each named parameter, before the device check and before size changes branch off,
    // so that trigger handling also sees those.
    OnTriggerNotification(*parameter);
    if (!device)
        return;
    const std::string& feature = name.GetUnicode();
    KxGenParameterArray* parameters = device->GetParameters();

    if (feature == "Width" || feature == "Height" || feature == "PixelFormat") {
        // Suppressed size changes are dropped, not kept for later.
        if (!sizeUpdatesSuppressed)
            OnFormatNotification(feature, *parameters);
        return;
    }
    radiometricModel.ApplyObjectParameterUpdate(*parameters, feature);
}

void QuorvisDlg::OnFormatNotification(const std::string& feature, const KxGenParameterArray& parameters)
{
    // Filled under the lock but shown after it is released, so that the message box never holds up
    // other users of the pipeline.
    std::string refusal;
    {
        std::lock_guard lock(pipelineLock);
        // A copy that takes the changed feature while the members keep the old values. With 640 x
        // 480 held and Width now 320, the copy is 320 x 480. If the buffers cannot be resized,
        // held puts 640 back.
        connection::ImageFormat format{imageWidth, imageHeight, pixelFormat, bytesPerPixel};
        if (!connection::ApplyFormatNotification(feature, parameters, format))
            return;
        if (!format.IsAccepted()) {
            refusal = connection::RefusedFormatText(format);
        } else {
            const auto store = [this](const connection::ImageFormat& f) {
                imageWidth = static_cast<std::int32_t>(f.width);
                imageHeight = static_cast<std::int32_t>(f.height);
                pixelFormat = static_cast<std::int32_t>(f.pixelFormat);
                bytesPerPixel = f.bytesPerPixel;
            };
            const connection::ImageFormat held{imageWidth, imageHeight, pixelFormat, bytesPerPixel};
            store(format);
            // With no pipeline, or a buffer size of 0, the new values stay stored without a
            // resize; StartAcquisitionThread checks them again and sizes the buffers when it next
            // runs.
            if (!pipeline || format.BufferSize() == 0 ||
                connection::ResizePipelineBuffers(*pipeline, static_cast<std::uint32_t>(format.BufferSize())))
                return;
            store(held); // the buffers kept their size
            refusal = connection::OutOfMemoryText(format);
        }
    }
    // Refused: the window and the pipeline keep the format they have, and the operator learns
    // why (off the window thread the box is posted there, never waited for).
    const QString kept = QString(" The image size stays at %1 x %2.").arg(imageWidth.load()).arg(imageHeight.load());
    win::MessageBox(this, QString::fromStdString(refusal) + kept, "Quorvis", win::MbOk | win::MbIconWarning);
}

void QuorvisDlg::OnLinkLost(KxDevice*)
{
    // Only posted, because the handling may free the device in TearDownConnection, which must not
    // happen inside that device's own callback.
    PostMessage(MSG_LINK_LOST);
}
void QuorvisDlg::OnLinkRestored(KxDevice*)
{
    PostMessage(MSG_LINK_RESTORED);
}
void QuorvisDlg::OnAcquisitionStateNotify(KxAcquisitionStateManager*, int, std::uint32_t, std::uint32_t)
{
    PostMessage(MSG_ACQUISITION_STATE);
}

// ---- Link loss -------------------------------------------------------------------------------

qintptr QuorvisDlg::OnLinkLostMsg(quintptr, qintptr)
{
    // The stream is closed first, so the worker has stopped by the time OnLinkRecovery decides
    // between waiting for the camera and tearing down.
    SendMessage(MSG_CLOSE_STREAM);
    SendMessage(MSG_LINK_RECOVERY);
    return 0;
}

qintptr QuorvisDlg::OnLinkRecovery(quintptr, qintptr)
{
    // A loss reported after the connection ended has nothing left to recover.
    if (!device)
        return 0;
    // A missing or unreadable node counts as no recovery and leads to the full teardown. With
    // recovery, the device object is kept and OnLinkRestoredMsg rebuilds the stream on it.
    bool recoveryEnabled = false;
    if (KxGenBoolean* node = device->GetCommunicationParameters()->GetBoolean("LinkRecoveryEnabled")) {
        if (node->GetValue(recoveryEnabled).IsFailure())
            recoveryEnabled = false;
    }
    if (recoveryEnabled) {
        SetItemText(IdStatusLine, "Connection to device lost...");
        CloseBrowser(deviceBrowser);
        CloseBrowser(communicationBrowser);
        CloseBrowser(streamBrowser);
    } else {
        SetItemText(IdStatusLine, QString());
        win::WaitCursor wait;
        TearDownConnection();
    }
    return 0;
}

qintptr QuorvisDlg::OnLinkRestoredMsg(quintptr, qintptr)
{
    if (!device)
        return 0;
    KxGenParameterArray* parameters = device->GetParameters();
    KxGenEnum* format = parameters->GetEnum("PixelFormat");
    if (KxGenInteger* address = parameters->GetInteger("GevCurrentIPAddress")) {
        std::int64_t value = 0;
        if (address->GetValue(value).IsOK())
            SetItemText(IdIpAddress, QString::fromStdString(connection::FormatIpAddress(value)));
    }
    // Comes before the format writes because it sets TLParamsLocked back to 0; a camera can refuse
    // a new PixelFormat while its transport parameters are locked.
    StopAcquisition();
    if (format) {
        if (cameraFamily == 2) {
            if (KxGenEnum* depth = parameters->GetEnum("CMOSBitDepth"))
                depth->SetValue(std::int64_t{0}).Ignore();
            format->SetValue(connection::kPixelFormatMono14).Ignore();
        } else {
            format->SetValue(connection::kPixelFormatMono16).Ignore();
        }
    }
    // The argument 1 makes OnOpenStream start acquisition again once the new stream and worker
    // run.
    SendMessage(MSG_OPEN_STREAM, 1);
    SetItemText(IdStatusLine, QString());
    return 0;
}

// ---- Disconnection ---------------------------------------------------------------------------

void QuorvisDlg::OnDisconnect()
{
    win::WaitCursor wait;
    TearDownConnection();
}

void QuorvisDlg::TearDownConnection()
{
    // The window thread's alone, as it stops the worker (see StopAcquisitionThread).
    if (PostToWindowThread(&QuorvisDlg::TearDownConnection))
        return;
    // 1. No more parameter notifications; a delivery in progress ends before this goes on.
    if (device) {
        KxGenParameterArray* parameters = device->GetParameters();
        for (std::uint32_t i = 0; i < parameters->GetCount(); ++i) {
            if (KxGenParameter* node = parameters->Get(i))
                node->UnregisterEventSink(this).Report("Unregistration from parameter changes");
        }
    }
    // 2. Parameter browsers.
    CloseBrowser(deviceBrowser);
    CloseBrowser(communicationBrowser);
    CloseBrowser(streamBrowser);
    // 3. Worker and pipeline; then no alarm output stays on.
    StopAcquisitionThread();
    // Needs both the stopped worker, so that no evaluation can switch the output on afterwards,
    // and the device, which is freed further down.
    SwitchAlarmOutputOff();
    // 4. Acquisition-state manager. A camera still acquiring is stopped first, so that it is not
    // left sending frames to a port that nobody reads any more.
    if (acquisitionManager && acquisitionManager->IsAcquiring())
        acquisitionManager->Stop().Report("Acquisition stop");
    // The manager was given both device and stream, so it is deleted before either is freed.
    delete acquisitionManager;
    acquisitionManager = nullptr;
    // 5. Identity boxes.
    if (HasHandle()) {
        for (int id : {IdManufacturer, IdModel, IdIpAddress, IdMacAddress, IdDeviceName})
            SetItemText(id, QString());
    }
    // 6. Status timer.
    if (statusTimerId != 0) {
        KillTimer(statusTimerId);
        statusTimerId = 0;
    }
    // 7. to 9. Device, pipeline, stream.
    if (device) {
        KxDevice::Free(device);
        device = nullptr;
    }
    {
        std::lock_guard lock(pipelineLock);
        delete pipeline;
        pipeline = nullptr;
    }
    if (stream) {
        KxStream::Free(stream);
        stream = nullptr;
    }
    // Published after the pointers are cleared, so that settings read from now on do not describe
    // the connection that has ended.
    PublishFrameStepSettings();
    // Nothing acquires any more: the controls that only serve an acquisition go too.
    if (HasHandle()) {
        for (int id : kAcquisitionControls)
            EnableItem(id, false);
    }
    // 10.
    UpdateControlStates();
}
