#include "camsim/SimulatedCamera.h"

#include "camsim/Calibration.h"
#include "camsim/CameraDescription.h"
#include "camsim/EventSender.h"
#include "camsim/SceneRenderer.h"

#include <arv.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace camsim {

namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(5);
// "GevSCPSPacketSize" as the camera describes it.
constexpr uint32_t kMinPacketSize = 576;
constexpr uint32_t kMaxPacketSize = 9000;
// In a register of a reported value: the low 32 bits are reported instead of the real value.
constexpr uint64_t kReportedFlag = uint64_t(1) << 32;

// Feature values a viewer can change and the camera reacts to, compared between polls.
bool SameModel(const SignalModel& a, const SignalModel& b)
{
    return a.offsetForm == b.offsetForm && a.R == b.R && a.B == b.B && a.F == b.F && a.O == b.O && a.J0 == b.J0 &&
        a.J1 == b.J1 && a.transmission == b.transmission && a.object.emissivity == b.object.emissivity &&
        a.object.distance == b.object.distance && a.object.atmosphericTemperature == b.object.atmosphericTemperature &&
        a.object.reflectedTemperature == b.object.reflectedTemperature &&
        a.object.opticsTemperature == b.object.opticsTemperature &&
        a.object.opticsTransmission == b.object.opticsTransmission && a.object.humidity == b.object.humidity &&
        a.atmosphere.X == b.atmosphere.X && a.atmosphere.alpha1 == b.atmosphere.alpha1 &&
        a.atmosphere.alpha2 == b.atmosphere.alpha2 && a.atmosphere.beta1 == b.atmosphere.beta1 &&
        a.atmosphere.beta2 == b.atmosphere.beta2;
}

bool SameSettings(const RenderSettings& a, const RenderSettings& b)
{
    return a.SameFrameLayout(b) && a.imageRows == b.imageRows && a.trailer == b.trailer &&
        a.pixelEntryFirst == b.pixelEntryFirst && a.flip == b.flip && a.meaning == b.meaning &&
        a.kelvinPerCount == b.kelvinPerCount && a.triggerHz == b.triggerHz && SameModel(a.signal, b.signal);
}

// Whether GVCP port 3956 on the address is free. The fake camera reports itself running even when
// its bind failed, so a second camera on the same address is caught here.
bool GvcpPortFree(const std::string& address)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(3956);
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
        return true; // an interface name: let the fake camera resolve it
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return free;
}

} // namespace

class SimulatedCamera::Impl {
public:
    explicit Impl(Options options);
    ~Impl();

    bool Start();
    void Stop();
    bool IsRunning() const { return gv_ != nullptr; }

    std::optional<int64_t> GetInteger(const std::string& name) const;
    std::optional<double> GetFloat(const std::string& name) const;
    bool SetInteger(const std::string& name, int64_t value);
    bool SetFloat(const std::string& name, double value);

    void SetScene(const Scene& scene);
    Scene GetScene() const;

    int RaiseInputEvents(int input, int64_t count);
    EventCounts GetEventCounts() const;
    void LoseAcknowledgements(int count) { sender_.LoseAcknowledgements(count); }
    std::shared_ptr<const RenderState> CurrentState() const;
    double Seconds() const;
    std::vector<OutputChange> OutputHistory() const;
    SentFrames FramesSent() const;

    Options options_;
    CameraDescription desc_;
    std::string xml_;

private:
    static void FillCallback(ArvBuffer* buffer, void* data, guint32, guint32, ArvPixelFormat);
    void Fill(ArvBuffer* buffer);
    void MonitorLoop();
    void Poll();
    void SendTestPacket(uint32_t packetSizeRegister) const;
    void InitialiseRegisters();
    void ApplyRate(int64_t value);
    void ApplyCase(int64_t index);
    void ApplyGainMode(int64_t mode);

    // What the camera streams: Width, Height and PixelFormat as its registers hold them, clamped to
    // the family's range; a format the family does not offer is refused (the last offered one stays).
    // Clients' writes through the features arrive clamped already (see the description's converters);
    // PutRightGeometry corrects a value written straight to the registers.
    struct Granted {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t pixelFormat = 0;
    };
    Granted Grant();
    void PutRightGeometry();
    RenderSettings ReadSettings(const Granted& g) const;
    void PublishLocked(); // builds a state from settings_ and scene_; buildMutex_ held
    std::shared_ptr<const RenderState> StateFor(
        const std::shared_ptr<const RenderState>& current, int width, int height, uint32_t pixelFormat);

    // Register access (the fake camera's memory is big-endian).
    uint32_t ReadU32(uint32_t address) const;
    void WriteU32(uint32_t address, uint32_t value);
    uint64_t ReadU64(uint32_t address) const;
    void WriteU64(uint32_t address, uint64_t value);
    double ReadDouble(uint32_t address) const;
    void WriteDouble(uint32_t address, double value);
    void WriteString(uint32_t address, uint32_t length, const std::string& text);
    uint32_t AddressOf(const Feature& f) const; // with the index its selector holds now
    uint32_t Addr(const std::string& name) const { return desc_.Find(name)->address; }
    bool Has(const std::string& name) const { return desc_.Find(name) != nullptr; }
    double Float(const std::string& name) const { return ReadDouble(Addr(name)); }
    int64_t Int(const std::string& name) const;

    std::string xmlPath_;
    ArvGvFakeCamera* gv_ = nullptr;
    ArvFakeCamera* fake_ = nullptr;
    std::chrono::steady_clock::time_point startTime_;

    std::thread monitor_;
    std::atomic<bool> stopMonitor_{false};

    // Trigger events on the message channel.
    EventSender sender_;
    // Guards the counters' registers and registerEvents_ (the monitor and PulseInput raise events).
    mutable std::mutex eventMutex_;
    uint64_t registerEvents_ = 0; // events counted in registers
    uint64_t registerEventsPerInput_[2] = {0, 0};

    // Guards settings_, scene_ and running_, and lets one builder at a time (the monitor, a caller of
    // SetScene) build and publish a state. Never taken by the fill callback.
    mutable std::mutex buildMutex_;
    RenderSettings settings_;
    Scene scene_;
    bool running_ = false;

    // Guards state_, the rendering in force: published by the builders, taken by the fill callback
    // (camera thread) and by the expected-value queries. Held only to copy the pointer.
    mutable std::mutex stateMutex_;
    std::shared_ptr<const RenderState> state_;

    // Guards outputs_ and outputHistory_: written by the monitor, read by any thread.
    mutable std::mutex outputMutex_;
    bool outputs_[2] = {false, false};
    std::vector<OutputChange> outputHistory_;
    void RecordOutputs();

    // Guards sent_: written by the fill callback, read by any thread.
    mutable std::mutex sentMutex_;
    SentFrames sent_;

    // Fill-thread only.
    double lastFrameSeconds_ = -1;
    // A state for a geometry the camera sent before the monitor's state caught up, and the state it
    // was derived from.
    std::shared_ptr<const RenderState> fillState_;
    std::shared_ptr<const RenderState> fillSource_;

    // Monitor-thread only: the values seen at the previous poll.
    int64_t lastRate_ = -1;
    int64_t lastCase_ = 0;
    int64_t requestedGain_ = 0;
    int64_t activeGain_ = 0;
    double gainSwitchAt_ = -1;
    int64_t lastOInt_ = 0;
    int64_t offsetHigh_ = kHighGain.offset;
    int64_t offsetLow_ = kLowGain.offset;
    double lastPollSeconds_ = 0;
    double lastTemperatureUpdate_ = -1;
    int64_t eventCount_ = 0; // guarded by eventMutex_
    uint32_t grantedFormat_ = 0;

    // Our registers kept across Stop/Start, as a camera keeps its settings over a link drop.
    std::vector<uint8_t> savedOwn_;
    std::vector<uint8_t> savedStandard_;
    std::vector<uint8_t> savedUserName_;
};

SimulatedCamera::Impl::Impl(Options options)
    : options_(std::move(options)), desc_(options_.family, options_.familyTwo, options_.messageChannel),
      scene_(options_.scene)
{
    xml_ = desc_.GenerateXml();
    char path[] = "/tmp/quorvis-camsim-XXXXXX.xml";
    int fd = mkstemps(path, 4);
    if (fd < 0)
        throw std::runtime_error("cannot create the camera description file");
    ::close(fd);
    xmlPath_ = path;
    std::ofstream out(xmlPath_, std::ios::binary | std::ios::trunc);
    out << xml_;
    if (!out)
        throw std::runtime_error("cannot write the camera description file");
}

SimulatedCamera::Impl::~Impl()
{
    Stop();
    std::error_code ec;
    std::filesystem::remove(xmlPath_, ec);
}

double SimulatedCamera::Impl::Seconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime_).count();
}

uint32_t SimulatedCamera::Impl::ReadU32(uint32_t address) const
{
    uint32_t v = 0;
    arv_fake_camera_read_register(fake_, address, &v);
    return v;
}

void SimulatedCamera::Impl::WriteU32(uint32_t address, uint32_t value)
{
    arv_fake_camera_write_register(fake_, address, value);
}

uint64_t SimulatedCamera::Impl::ReadU64(uint32_t address) const
{
    uint64_t be = 0;
    arv_fake_camera_read_memory(fake_, address, 8, &be);
    return GUINT64_FROM_BE(be);
}

void SimulatedCamera::Impl::WriteU64(uint32_t address, uint64_t value)
{
    const uint64_t be = GUINT64_TO_BE(value);
    arv_fake_camera_write_memory(fake_, address, 8, &be);
}

double SimulatedCamera::Impl::ReadDouble(uint32_t address) const
{
    uint64_t be = 0;
    arv_fake_camera_read_memory(fake_, address, 8, &be);
    return std::bit_cast<double>(GUINT64_FROM_BE(be));
}

void SimulatedCamera::Impl::WriteDouble(uint32_t address, double value)
{
    uint64_t be = GUINT64_TO_BE(std::bit_cast<uint64_t>(value));
    arv_fake_camera_write_memory(fake_, address, 8, &be);
}

void SimulatedCamera::Impl::WriteString(uint32_t address, uint32_t length, const std::string& text)
{
    std::vector<char> bytes(length, 0);
    std::memcpy(bytes.data(), text.data(), std::min<size_t>(text.size(), length - 1));
    arv_fake_camera_write_memory(fake_, address, length, bytes.data());
}

int64_t SimulatedCamera::Impl::Int(const std::string& name) const
{
    const Feature* f = desc_.Find(name);
    uint32_t v = ReadU32(AddressOf(*f));
    return f->isSigned ? int64_t(int32_t(v)) : int64_t(v);
}

uint32_t SimulatedCamera::Impl::AddressOf(const Feature& f) const
{
    if (f.indexedBy.empty())
        return f.address;
    const int64_t index = std::clamp<int64_t>(ReadU32(Addr(f.indexedBy)), 0, int64_t(f.indexCount) - 1);
    return f.address + uint32_t(index) * f.length;
}

bool SimulatedCamera::Impl::Start()
{
    if (gv_)
        return true;
    if (!GvcpPortFree(options_.address))
        return false;
    gv_ = arv_gv_fake_camera_new_full(options_.address.c_str(), desc_.Identity().serial.c_str(), xmlPath_.c_str());
    if (!gv_)
        return false;
    if (!arv_gv_fake_camera_is_running(gv_)) {
        g_object_unref(gv_);
        gv_ = nullptr;
        return false;
    }
    fake_ = arv_gv_fake_camera_get_fake_camera(gv_);
    startTime_ = std::chrono::steady_clock::now();
    lastFrameSeconds_ = -1;
    InitialiseRegisters();
    if (options_.messageChannel) {
        EventSender::Registers registers{[this](uint32_t address) { return ReadU32(address); },
            [this](uint32_t address, uint32_t value) { WriteU32(address, value); }};
        if (!sender_.Start(options_.address, std::move(registers), options_.eventWindow)) {
            g_object_unref(gv_);
            gv_ = nullptr;
            fake_ = nullptr;
            return false;
        }
    }
    const Granted granted = Grant();
    PutRightGeometry();
    {
        std::lock_guard build(buildMutex_);
        settings_ = ReadSettings(granted);
        running_ = true;
        PublishLocked();
    }
    arv_fake_camera_set_fill_pattern(fake_, &Impl::FillCallback, this);
    stopMonitor_ = false;
    monitor_ = std::thread([this] { MonitorLoop(); });
    return true;
}

void SimulatedCamera::Impl::Stop()
{
    if (!gv_)
        return;
    stopMonitor_ = true;
    if (monitor_.joinable())
        monitor_.join();
    sender_.Stop();
    // Keep our settings for the next Start.
    savedOwn_.assign(reg::EndOwn - reg::FirstOwn, 0);
    arv_fake_camera_read_memory(fake_, reg::FirstOwn, uint32_t(savedOwn_.size()), savedOwn_.data());
    savedStandard_.assign(0x40, 0);
    arv_fake_camera_read_memory(fake_, reg::Width, 0x40, savedStandard_.data());
    savedUserName_.assign(16, 0);
    arv_fake_camera_read_memory(fake_, reg::UserName, 16, savedUserName_.data());
    // Unref joins the camera thread: the fill callback is not running any more afterwards.
    g_object_unref(gv_);
    gv_ = nullptr;
    fake_ = nullptr;
    fillState_.reset();
    fillSource_.reset();
    std::lock_guard build(buildMutex_);
    running_ = false;
    std::lock_guard lock(stateMutex_);
    state_.reset();
}

void SimulatedCamera::Impl::InitialiseRegisters()
{
    const FamilyIdentity& id = desc_.Identity();
    const FamilyGeometry& g = desc_.Geometry();
    WriteString(reg::VendorName, 32, id.vendor);
    WriteString(reg::ModelName, 32, id.model);
    WriteString(reg::DeviceVersion, 32, id.version);
    WriteString(reg::ManufacturerInfo, 48, id.manufacturerInfo);
    WriteString(reg::UserName, 16, id.userId);
    // A locally administered MAC address, one per family.
    WriteU32(reg::MacHigh, 0x0252);
    WriteU32(reg::MacHigh + 4, 0x51560000u | uint32_t(desc_.Family()));

    WriteU32(reg::Width, uint32_t(g.width));
    WriteU32(reg::Height, uint32_t(g.height));
    WriteU32(reg::PixelFormat, g.pixelFormat);
    WriteU32(reg::AcquisitionMode, 1);
    // A message channel, closed until a client programs it (a restart forgets the client's).
    WriteU32(reg::MessageChannelCount, options_.messageChannel ? 1 : 0);
    for (uint32_t r : {reg::MessageChannelPort, reg::MessageChannelDestination, reg::MessageChannelTimeout,
             reg::MessageChannelRetryCount, reg::MessageChannelSourcePort})
        WriteU32(r, 0);
    // On the loopback interface (MTU 64 KiB) large stream packets are safe, and they keep the
    // packet count of a 1024 x 770 frame low enough for 60 frames per second.
    if (options_.address.rfind("127.", 0) == 0)
        WriteU32(reg::StreamPacketSize, (ReadU32(reg::StreamPacketSize) & 0xFFFF0000u) | 8192u);

    for (const Feature& f : desc_.Features()) {
        if (f.bootstrap || f.standardXml || f.eventId != 0)
            continue;
        for (uint32_t i = 0; i < f.indexCount; ++i) {
            const uint32_t a = f.address + i * f.length;
            switch (f.kind) {
            case FeatureKind::Float: WriteDouble(a, f.initFloat); break;
            case FeatureKind::String: WriteString(a, f.length, f.initString); break;
            default: WriteU32(a, uint32_t(f.initInteger)); break;
            }
        }
    }
    if (Has("QueryCaseLowLimit")) {
        for (size_t i = 0; i < kCases.size(); ++i) {
            WriteDouble(Addr("QueryCaseLowLimit") + uint32_t(i) * 8, kCases[i].lowKelvin);
            WriteDouble(Addr("QueryCaseHighLimit") + uint32_t(i) * 8, kCases[i].highKelvin);
            WriteU32(Addr("QueryCaseEnabled") + uint32_t(i) * 4, kCases[i].enabled ? 1 : 0);
        }
    }
    if (Has("CurrentIOConfig")) {
        // Inputs on ports 0 and 1, outputs on 2 and 3 (off, general purpose).
        for (uint32_t port = 2; port < 4; ++port) {
            WriteU32(Addr("CurrentIOConfig") + port * 4, 0);
            WriteU32(Addr("CurrentIOState") + port * 4, 0);
        }
    }
    if (Has("AtmosphericTransmission")) {
        // The transmission a reader computes from 2 m, 50 % humidity and the air temperature.
        ObjectModel object;
        object.atmosphericTemperature = Float("AtmosphericTemperature");
        WriteDouble(Addr("AtmosphericTransmission"), AtmosphericTransmission(object, AtmosphereModel{}));
    }

    // A restart keeps what the camera held before.
    if (!savedOwn_.empty()) {
        arv_fake_camera_write_memory(fake_, reg::FirstOwn, uint32_t(savedOwn_.size()), savedOwn_.data());
        for (uint32_t off = 0; off < savedStandard_.size(); off += 4)
            if (reg::Width + off != reg::AcquisitionCommand)
                arv_fake_camera_write_memory(fake_, reg::Width + off, 4, &savedStandard_[off]);
        arv_fake_camera_write_memory(fake_, reg::UserName, 16, savedUserName_.data());
    }
    grantedFormat_ = g.pixelFormat;

    // The monitor's view of the registers it reacts to starts from what they hold.
    lastRate_ = -1;
    if (Has("CurrentCase"))
        lastCase_ = Int("CurrentCase");
    if (Has("SensorGainMode")) {
        requestedGain_ = activeGain_ = Int("SensorGainMode");
        gainSwitchAt_ = -1;
        lastOInt_ = Int("OInt");
    }
    lastPollSeconds_ = 0;
    lastTemperatureUpdate_ = -1;
    // The rate asked for at the first start becomes the camera's own setting: the rate feature
    // takes the listed rate nearest to it. After a restart the feature (kept) decides.
    if (options_.fps > 0 && savedOwn_.empty()) {
        const Feature& rate = *desc_.Find(desc_.RateFeature());
        int64_t nearest = desc_.DefaultRateValue();
        for (const EnumEntry& e : rate.entries)
            if (std::abs(desc_.RateForValue(e.value) - options_.fps) <
                std::abs(desc_.RateForValue(nearest) - options_.fps))
                nearest = e.value;
        WriteU32(Addr(desc_.RateFeature()), uint32_t(nearest));
        WriteU32(reg::FramePeriodUs, uint32_t(std::lround(1e6 / options_.fps)));
        lastRate_ = nearest;
    }
}

SimulatedCamera::Impl::Granted SimulatedCamera::Impl::Grant()
{
    const FamilyGeometry& most = desc_.Geometry();
    Granted g;
    g.width = std::clamp<uint32_t>(ReadU32(reg::Width), 1, uint32_t(most.width));
    g.height = std::clamp<uint32_t>(ReadU32(reg::Height), 1, uint32_t(most.height));
    if (const uint32_t format = ReadU32(reg::PixelFormat); desc_.OffersPixelFormat(format))
        grantedFormat_ = format;
    g.pixelFormat = grantedFormat_;
    return g;
}

void SimulatedCamera::Impl::PutRightGeometry()
{
    // Each register is read again just before it is corrected, and only a value out of range is
    // written: a value a client wrote since Grant() read the registers is never undone.
    const FamilyGeometry& most = desc_.Geometry();
    if (const uint32_t width = ReadU32(reg::Width); width < 1 || width > uint32_t(most.width))
        WriteU32(reg::Width, std::clamp<uint32_t>(width, 1, uint32_t(most.width)));
    if (const uint32_t height = ReadU32(reg::Height); height < 1 || height > uint32_t(most.height))
        WriteU32(reg::Height, std::clamp<uint32_t>(height, 1, uint32_t(most.height)));
    if (!desc_.OffersPixelFormat(ReadU32(reg::PixelFormat)))
        WriteU32(reg::PixelFormat, grantedFormat_);
}

RenderSettings SimulatedCamera::Impl::ReadSettings(const Granted& granted) const
{
    RenderSettings s;
    const int family = desc_.Family();
    s.family = family;
    s.width = int(granted.width);
    s.height = int(granted.height);
    s.pixelFormat = granted.pixelFormat;
    s.triggerHz = options_.triggerHz > 0 ? options_.triggerHz : 1.0;
    const FamilyGeometry& g = desc_.Geometry();
    s.imageRows = g.imageRows;
    s.trailer = g.trailer;
    s.pixelEntryFirst = options_.trailerPixelEntryFirst;
    if (family == 1) {
        const int64_t windowing = Int("IRWindowing");
        if (windowing == 1 || windowing == 2) {
            s.imageRows = windowing == 1 ? 240 : 120;
            s.trailer = false;
        }
    } else if (family == 2) {
        s.imageRows = s.height;
    } else if (family == 3) {
        s.flip = Int("FlipValue") != 0;
    }

    SignalModel& m = s.signal;
    if (family == 2) {
        m.offsetForm = true;
        m.R = double(Int("R"));
        m.B = Float("B");
        m.F = Float("F");
        // Without "O" the camera keeps its offset to itself ("OInt" holds the same value).
        m.O = Has("O") ? Float("O") : double(Int("OInt"));
        m.object.emissivity = Float("ObjectEmissivity");
        m.object.reflectedTemperature = Float("ReflectedTemperature");
        m.object.atmosphericTemperature = Float("AtmosphericTemperature");
        m.object.opticsTemperature = Float("WindowTemperature");
        m.object.opticsTransmission = Float("WindowTransmission");
        m.transmission = Float("AtmosphericTransmission");
        if (Has("TemperatureLinearMode") && Int("TemperatureLinearMode") == 1) {
            s.meaning = PixelMeaning::Linear;
            s.kelvinPerCount = Int("TemperatureLinearResolution") == 1 ? 0.04 : 0.4;
        }
    } else {
        m.R = std::trunc(Float("R"));
        m.B = Float("B");
        m.F = Float("F");
        m.J0 = int32_t(Int("J0"));
        m.J1 = Float("J1");
        m.object.emissivity = Float("ObjectEmissivity");
        m.object.distance = Float("ObjectDistance");
        m.object.atmosphericTemperature = Float("AtmosphericTemperature");
        m.object.reflectedTemperature = Float("ReflectedTemperature");
        m.object.opticsTemperature = Float("ExtOpticsTemperature");
        m.object.opticsTransmission = Float("ExtOpticsTransmission");
        m.object.humidity = Float("RelativeHumidity");
        m.atmosphere = {Float("X"), Float("alpha1"), Float("alpha2"), Float("beta1"), Float("beta2")};
        m.transmission = AtmosphericTransmission(m.object, m.atmosphere);
        const int64_t format = Int("IRFormat");
        if (format == 1 || format == 2) {
            s.meaning = PixelMeaning::Linear;
            s.kelvinPerCount = format == 1 ? 0.1 : 0.01;
        }
    }
    return s;
}

void SimulatedCamera::Impl::PublishLocked()
{
    auto state = std::make_shared<const RenderState>(settings_, scene_);
    std::lock_guard lock(stateMutex_);
    state_ = std::move(state);
}

std::shared_ptr<const RenderState> SimulatedCamera::Impl::CurrentState() const
{
    std::lock_guard lock(stateMutex_);
    return state_;
}

void SimulatedCamera::Impl::SetScene(const Scene& scene)
{
    std::lock_guard build(buildMutex_);
    scene_ = scene;
    if (running_)
        PublishLocked();
}

Scene SimulatedCamera::Impl::GetScene() const
{
    std::lock_guard build(buildMutex_);
    return scene_;
}

std::shared_ptr<const RenderState> SimulatedCamera::Impl::StateFor(
    const std::shared_ptr<const RenderState>& current, int width, int height, uint32_t pixelFormat)
{
    auto fits = [&](const RenderState& r) {
        return r.Settings().width == width && r.Settings().height == height && r.Settings().pixelFormat == pixelFormat;
    };
    if (fits(*current))
        return current;
    // The camera sends a geometry the monitor has not built for yet (a client changed it since the
    // last poll): render this frame, and any more like it, for what is sent.
    if (!fillState_ || fillSource_ != current || !fits(*fillState_)) {
        RenderSettings s = current->Settings();
        s.width = width;
        s.height = height;
        s.pixelFormat = pixelFormat;
        fillState_ = std::make_shared<const RenderState>(s, current->GetScene());
        fillSource_ = current;
    }
    return fillState_;
}

void SimulatedCamera::Impl::FillCallback(ArvBuffer* buffer, void* data, guint32, guint32, ArvPixelFormat)
{
    static_cast<Impl*>(data)->Fill(buffer);
}

void SimulatedCamera::Impl::Fill(ArvBuffer* buffer)
{
    if (!buffer)
        return;
    // The received size is not set yet while the camera fills; the fake camera has checked that
    // the buffer holds the payload of the geometry it reports. That check computes in 32 bits, so a
    // geometry beyond the family's (which only a write straight to the fake camera's registers can
    // set) leaves the buffer's size unknown: such a frame is left as it is.
    auto* data = static_cast<uint8_t*>(const_cast<void*>(arv_buffer_get_data(buffer, nullptr)));
    const auto width = uint32_t(arv_buffer_get_image_width(buffer));
    const auto height = uint32_t(arv_buffer_get_image_height(buffer));
    const auto pixelFormat = uint32_t(arv_buffer_get_image_pixel_format(buffer));
    const FamilyGeometry& most = desc_.Geometry();
    if (!data || width == 0 || height == 0 || width > uint32_t(most.width) || height > uint32_t(most.height) ||
        !desc_.OffersPixelFormat(pixelFormat))
        return;
    const size_t size = size_t(width) * height * ((pixelFormat >> 16) & 0xFF) / 8;
    auto current = CurrentState();
    if (!current)
        return;
    auto state = StateFor(current, int(width), int(height), pixelFormat);
    const double now = Seconds();
    const uint32_t periodUs = ReadU32(reg::FramePeriodUs);
    const double previous =
        lastFrameSeconds_ < 0 || now - lastFrameSeconds_ > 1.0 ? now - periodUs * 1e-6 : lastFrameSeconds_;
    lastFrameSeconds_ = now;
    const RenderState::FlaggedEvents flagged =
        state->Render(data, size, now, previous, arv_buffer_get_frame_id(buffer));
    std::lock_guard lock(sentMutex_);
    ++sent_.frames;
    sent_.input1Events += flagged.input1 ? 1 : 0;
    sent_.input2Events += flagged.input2 ? 1 : 0;
}

SentFrames SimulatedCamera::Impl::FramesSent() const
{
    std::lock_guard lock(sentMutex_);
    return sent_;
}

void SimulatedCamera::Impl::MonitorLoop()
{
    while (!stopMonitor_) {
        Poll();
        std::this_thread::sleep_for(kPollPeriod);
    }
}

void SimulatedCamera::Impl::ApplyRate(int64_t value)
{
    const double hz = desc_.RateForValue(value);
    if (hz > 0)
        WriteU32(reg::FramePeriodUs, uint32_t(std::lround(1e6 / hz)));
}

void SimulatedCamera::Impl::ApplyCase(int64_t index)
{
    const CalibrationCase& c = kCases[size_t(index)];
    WriteDouble(Addr("R"), c.R);
    WriteDouble(Addr("B"), c.B);
    WriteDouble(Addr("F"), c.F);
    WriteU32(Addr("J0"), uint32_t(c.J0));
    WriteDouble(Addr("J1"), c.J1);
}

void SimulatedCamera::Impl::ApplyGainMode(int64_t mode)
{
    const GainMode& g = mode == kLowGain.value ? kLowGain : kHighGain;
    const int64_t offset = mode == kLowGain.value ? offsetLow_ : offsetHigh_;
    WriteU32(Addr("R"), uint32_t(g.R));
    WriteDouble(Addr("B"), g.B);
    WriteDouble(Addr("F"), g.F);
    WriteU32(Addr("OInt"), uint32_t(int32_t(offset)));
    if (Has("O"))
        WriteDouble(Addr("O"), double(offset));
    lastOInt_ = offset;
    activeGain_ = mode;
}

// Stream channel 0's test packet: one datagram of the packet size less its IP and UDP headers,
// from the camera's address to the stream destination. With "do not fragment" set, a packet the
// route's MTU cannot carry whole is not sent, as a real camera's would be lost on the way: a
// client finds the largest packet size that arrives.
void SimulatedCamera::Impl::SendTestPacket(uint32_t packetSizeRegister) const
{
    constexpr uint32_t kIpUdpHeaders = 28;
    const uint32_t size = packetSizeRegister & 0xFFFF;
    const uint32_t port = ReadU32(reg::StreamChannelPort) & 0xFFFF;
    const uint32_t destination = ReadU32(reg::StreamDestination);
    if (port == 0 || destination == 0 || size <= kIpUdpHeaders)
        return;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (inet_pton(AF_INET, options_.address.c_str(), &from.sin_addr) == 1)
        ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    if (packetSizeRegister & 0x40000000u) { // do not fragment
        const int discover = IP_PMTUDISC_DO;
        ::setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &discover, sizeof discover);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(destination);
    const std::vector<uint8_t> payload(size - kIpUdpHeaders, 0);
    ::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ::close(fd);
}

void SimulatedCamera::Impl::Poll()
{
    const double now = Seconds();
    const double previous = lastPollSeconds_;
    lastPollSeconds_ = now;

    // Frame rate.
    const int64_t rate = Int(desc_.RateFeature());
    if (rate != lastRate_) {
        lastRate_ = rate;
        ApplyRate(rate);
    }

    // Calibration case: a disabled or unknown case is refused and the previous one stays. The
    // constants are the camera's own: rewritten on every poll, whatever a client wrote to them.
    if (Has("CurrentCase")) {
        const int64_t c = Int("CurrentCase");
        if (c != lastCase_) {
            if (c >= 0 && c < int64_t(kCases.size()) && kCases[size_t(c)].enabled)
                lastCase_ = c;
            else
                WriteU32(Addr("CurrentCase"), uint32_t(lastCase_));
        }
        ApplyCase(lastCase_);
    }

    // Gain mode: the new constants arrive a moment after the request.
    if (Has("SensorGainMode")) {
        const int64_t requested = Int("SensorGainMode");
        if (requested != requestedGain_) {
            requestedGain_ = requested;
            gainSwitchAt_ = requested == activeGain_ ? -1 : now + kGainSwitchDelayMs / 1000.0;
        }
        if (gainSwitchAt_ >= 0 && now >= gainSwitchAt_) {
            gainSwitchAt_ = -1;
            ApplyGainMode(requestedGain_);
        } else {
            const GainMode& g = activeGain_ == kLowGain.value ? kLowGain : kHighGain;
            WriteU32(Addr("R"), uint32_t(g.R));
            WriteDouble(Addr("B"), g.B);
            WriteDouble(Addr("F"), g.F);
        }
        const int64_t offset = Int("OInt");
        if (offset != lastOInt_) {
            lastOInt_ = offset;
            (activeGain_ == kLowGain.value ? offsetLow_ : offsetHigh_) = offset;
            if (Has("O"))
                WriteDouble(Addr("O"), double(offset));
        }
    }

    // Lens and NUC.
    if (Has("FocusDirection")) {
        const int64_t direction = Int("FocusDirection");
        int64_t position = Int("FocusPosition");
        if (ReadU32(Addr("AutoFocus")) != 0) {
            WriteU32(Addr("AutoFocus"), 0);
            position = 2500;
        }
        if (direction == 1 || direction == 2) {
            const int64_t step = std::max<int64_t>(Int("FocusSpeed") / 10, 1);
            position += direction == 1 ? step : -step;
        }
        WriteU32(Addr("FocusPosition"), uint32_t(std::clamp<int64_t>(position, 0, 4000)));
    }
    if (ReadU32(Addr("NUCAction")) != 0) {
        WriteU32(Addr("NUCAction"), 0);
        WriteU32(Addr("NUCCount"), uint32_t(Int("NUCCount") + 1));
    }
    if (Has("PlcEquationApply") && ReadU32(Addr("PlcEquationApply")) != 0)
        WriteU32(Addr("PlcEquationApply"), 0);
    // The test-packet request of stream channel 0 clears itself, as on a real camera. The packet
    // size stays within what the camera describes: a packet too small for its headers would stall
    // the stream.
    if (const uint32_t scps = ReadU32(reg::StreamPacketSize); scps & 0x80000000u) {
        SendTestPacket(scps);
        // Cleared only if the client wrote nothing since: a new size or request stays.
        if (ReadU32(reg::StreamPacketSize) == scps)
            WriteU32(reg::StreamPacketSize, scps & ~0x80000000u);
    }
    if (const uint32_t scps = ReadU32(reg::StreamPacketSize);
        (scps & 0xFFFF) < kMinPacketSize || (scps & 0xFFFF) > kMaxPacketSize)
        WriteU32(reg::StreamPacketSize,
            (scps & 0xFFFF0000u) | std::clamp<uint32_t>(scps & 0xFFFF, kMinPacketSize, kMaxPacketSize));

    // Trigger inputs: levels on ports 0 and 1, events where the logic is programmed.
    const double hz = options_.triggerHz > 0 ? options_.triggerHz : 1.0;
    if (Has("CurrentIOState"))
        for (int input = 0; input < 2; ++input)
            WriteU32(Addr("CurrentIOState") + uint32_t(input) * 4, uint32_t(TriggerInputs::Level(input, now, hz)));
    for (int input = 0; input < 2; ++input)
        RaiseInputEvents(input, TriggerInputs::RisingEdges(input, previous, now, hz));
    if (Has("SimulatorEventsSent"))
        WriteU32(Addr("SimulatorEventsSent"), uint32_t(GetEventCounts().sent));
    RecordOutputs();

    // Camera temperatures drift slowly.
    if (lastTemperatureUpdate_ < 0 || now - lastTemperatureUpdate_ >= 0.5) {
        lastTemperatureUpdate_ = now;
        WriteDouble(Addr("SensorTemperature"), 35.0 + 0.5 * std::sin(now * 2 * M_PI / 120.0));
        WriteDouble(Addr("HousingTemperature"), 40.0 + 0.3 * std::sin(now * 2 * M_PI / 300.0));
    }

    // Rebuild the rendering when anything it depends on changed.
    const Granted granted = Grant();
    const RenderSettings s = ReadSettings(granted);
    {
        std::lock_guard build(buildMutex_);
        if (!SameSettings(s, settings_)) {
            settings_ = s;
            PublishLocked();
        }
    }
    PutRightGeometry();
}

void SimulatedCamera::Impl::RecordOutputs()
{
    // Outputs 1 and 2 are ports 2 and 3 (driven while configured general purpose or inverted);
    // family 2 has one output, "UserOutputValue".
    bool now[2] = {false, false};
    if (Has("CurrentIOState")) {
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t port = k + 2;
            const uint32_t config = ReadU32(Addr("CurrentIOConfig") + port * 4);
            const bool high = ReadU32(Addr("CurrentIOState") + port * 4) != 0;
            now[k] = config == 1 ? !high : config == 0 && high;
        }
    } else if (Has("UserOutputValue")) {
        now[0] = ReadU32(Addr("UserOutputValue")) != 0;
    }
    const auto time = std::chrono::steady_clock::now();
    std::lock_guard lock(outputMutex_);
    for (int k = 0; k < 2; ++k) {
        if (now[k] != outputs_[k]) {
            outputs_[k] = now[k];
            outputHistory_.push_back({k + 1, now[k], time});
        }
    }
}

std::vector<OutputChange> SimulatedCamera::Impl::OutputHistory() const
{
    std::lock_guard lock(outputMutex_);
    return outputHistory_;
}

std::optional<int64_t> SimulatedCamera::Impl::GetInteger(const std::string& name) const
{
    const Feature* f = desc_.Find(name);
    if (!fake_ || !f || f->kind == FeatureKind::Float || f->kind == FeatureKind::String)
        return std::nullopt;
    // As the camera reports it: a value set to be reported instead, or the real one.
    if (f->reportedAddress != 0)
        if (const uint64_t reported = ReadU64(f->reportedAddress); reported & kReportedFlag)
            return int64_t(uint32_t(reported));
    if (name == "PayloadSize")
        return *GetInteger("Width") * *GetInteger("Height") * ((*GetInteger("PixelFormat") >> 16) & 0xFF) / 8;
    if ((f->standardXml && f->address == 0) || f->eventId != 0)
        return std::nullopt;
    if (f->length == 8)
        return int64_t(ReadU64(f->address));
    const uint32_t v = ReadU32(AddressOf(*f));
    return f->isSigned ? int64_t(int32_t(v)) : int64_t(v);
}

std::optional<double> SimulatedCamera::Impl::GetFloat(const std::string& name) const
{
    const Feature* f = desc_.Find(name);
    if (!fake_ || !f || f->kind != FeatureKind::Float)
        return std::nullopt;
    return ReadDouble(AddressOf(*f));
}

bool SimulatedCamera::Impl::SetInteger(const std::string& name, int64_t value)
{
    const Feature* f = desc_.Find(name);
    if (!fake_ || !f || f->kind == FeatureKind::Float || f->kind == FeatureKind::String)
        return false;
    if (f->reportedAddress != 0) {
        // What the camera can take it takes; anything else it only reports. A negative PayloadSize
        // ends the report.
        const bool payload = f->address == 0;
        bool sendable = !payload && f->hasRange && value >= f->min && value <= f->max;
        for (const EnumEntry& e : f->entries)
            sendable = sendable || e.value == value;
        if (sendable)
            WriteU32(f->address, uint32_t(value));
        const bool report = !sendable && !(payload && value < 0);
        WriteU64(f->reportedAddress, report ? kReportedFlag | uint32_t(value) : 0);
        return true;
    }
    if (f->length != 4 || (f->standardXml && f->address == 0) || f->eventId != 0)
        return false;
    WriteU32(AddressOf(*f), uint32_t(value));
    return true;
}

bool SimulatedCamera::Impl::SetFloat(const std::string& name, double value)
{
    const Feature* f = desc_.Find(name);
    if (!fake_ || !f || f->kind != FeatureKind::Float)
        return false;
    WriteDouble(AddressOf(*f), value);
    return true;
}

int SimulatedCamera::Impl::RaiseInputEvents(int input, int64_t count)
{
    const int family = desc_.Family();
    if (count <= 0 || !fake_ || (family != 2 && family != 3))
        return 0;
    // Only what the client's event logic makes an event: family 2 input 1 through output Q7.
    if (Int("EventNotification") != 1 || (family == 2 && (input != 0 || Int("PLC_Q7_Variable0") != 1)))
        return 0;
    std::lock_guard lock(eventMutex_);
    if (const EventKind* event = desc_.TriggerEvent()) {
        const uint32_t data = family == 2 ? 0x80 : (input == 0 ? 0x4 : 0x8);
        return int(sender_.Raise(event->id, data, input, count));
    }
    // Counters in registers: several events between two reads show as one change.
    if (family == 2) {
        WriteU32(Addr("PLC_Interrupt_FIFO0_IRQ_mask"), uint32_t(Int("PLC_Interrupt_FIFO0_IRQ_mask") + count));
    } else {
        eventCount_ += count;
        const uint32_t flags = input == 0 ? 0x4 : 0x8;
        WriteU32(Addr("PlcEventQueueLutInputs"), uint32_t((eventCount_ & 0x7FFFFF) << 8) | flags);
    }
    registerEvents_ += uint64_t(count);
    registerEventsPerInput_[input] += uint64_t(count);
    return int(count);
}

EventCounts SimulatedCamera::Impl::GetEventCounts() const
{
    EventCounts counts;
    if (desc_.TriggerEvent()) {
        const EventSender::Counts c = sender_.GetCounts();
        counts.sent = c.sent;
        counts.sentPerInput[0] = c.sentPerInput[0];
        counts.sentPerInput[1] = c.sentPerInput[1];
        counts.retransmissions = c.retransmissions;
        counts.unacknowledged = c.unacknowledged;
        counts.lost = c.lost;
        counts.waiting = c.waiting;
        return counts;
    }
    std::lock_guard lock(eventMutex_);
    counts.sent = registerEvents_;
    counts.sentPerInput[0] = registerEventsPerInput_[0];
    counts.sentPerInput[1] = registerEventsPerInput_[1];
    return counts;
}

// --- SimulatedCamera ---

SimulatedCamera::SimulatedCamera(Options options) : impl_(std::make_unique<Impl>(std::move(options)))
{
}
SimulatedCamera::~SimulatedCamera() = default;

bool SimulatedCamera::Start()
{
    return impl_->Start();
}
void SimulatedCamera::Stop()
{
    impl_->Stop();
}
bool SimulatedCamera::IsRunning() const
{
    return impl_->IsRunning();
}
const Options& SimulatedCamera::GetOptions() const
{
    return impl_->options_;
}

std::string SimulatedCamera::VendorName() const
{
    return impl_->desc_.Identity().vendor;
}
std::string SimulatedCamera::ModelName() const
{
    return impl_->desc_.Identity().model;
}
std::string SimulatedCamera::ManufacturerInfo() const
{
    return impl_->desc_.Identity().manufacturerInfo;
}
std::string SimulatedCamera::UserId() const
{
    return impl_->desc_.Identity().userId;
}
std::string SimulatedCamera::SerialNumber() const
{
    return impl_->desc_.Identity().serial;
}

int SimulatedCamera::SensorWidth() const
{
    return impl_->desc_.Geometry().width;
}
int SimulatedCamera::SensorHeight() const
{
    return impl_->desc_.Geometry().height;
}
int SimulatedCamera::ImageRows() const
{
    return impl_->desc_.Geometry().imageRows;
}
uint32_t SimulatedCamera::PixelFormat() const
{
    return impl_->desc_.Geometry().pixelFormat;
}
bool SimulatedCamera::HasTrailer() const
{
    return impl_->desc_.Geometry().trailer;
}

void SimulatedCamera::SetScene(const camsim::Scene& scene)
{
    impl_->SetScene(scene);
}
camsim::Scene SimulatedCamera::GetScene() const
{
    return impl_->GetScene();
}

std::optional<uint32_t> SimulatedCamera::ExpectedRawValue(int row, int column) const
{
    const auto state = impl_->CurrentState();
    return state ? state->ValueAt(row, column, impl_->Seconds()) : std::nullopt;
}

std::optional<double> SimulatedCamera::ExpectedKelvin(int row, int column) const
{
    const auto state = impl_->CurrentState();
    return state ? state->KelvinAt(row, column, impl_->Seconds()) : std::nullopt;
}

SentFrames SimulatedCamera::FramesSent() const
{
    return impl_->FramesSent();
}

std::optional<int64_t> SimulatedCamera::GetInteger(const std::string& feature) const
{
    return impl_->GetInteger(feature);
}
std::optional<double> SimulatedCamera::GetFloat(const std::string& feature) const
{
    return impl_->GetFloat(feature);
}
bool SimulatedCamera::SetInteger(const std::string& feature, int64_t value)
{
    return impl_->SetInteger(feature, value);
}
bool SimulatedCamera::SetFloat(const std::string& feature, double value)
{
    return impl_->SetFloat(feature, value);
}

int SimulatedCamera::PulseInput(int input, int count)
{
    return input == 0 || input == 1 ? impl_->RaiseInputEvents(input, count) : 0;
}

EventCounts SimulatedCamera::GetEventCounts() const
{
    return impl_->GetEventCounts();
}

std::vector<OutputChange> SimulatedCamera::OutputHistory() const
{
    return impl_->OutputHistory();
}

void SimulatedCamera::LoseAcknowledgements(int count)
{
    impl_->LoseAcknowledgements(count);
}

const std::string& SimulatedCamera::GenicamXml() const
{
    return impl_->xml_;
}

} // namespace camsim
