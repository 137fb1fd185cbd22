#include "camsim/SceneRenderer.h"

#include "camsim/CameraDescription.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>

namespace camsim {

static_assert(std::endian::native == std::endian::little, "frames are written as little-endian words");

namespace {

constexpr double kFieldBase = 200.0;   // kelvin at table index 0
constexpr double kFieldStep = 0.01;    // kelvin per table step
constexpr int kTableSize = 20001;      // 200 K .. 400 K
constexpr double kOrbitSeconds = 40.0; // one turn of the cold object
constexpr size_t kNoiseSize = 4096;

// Noise in table steps (0.01 K): a little sensor noise, standard deviation 0.03 K.
const std::array<int8_t, kNoiseSize>& Noise()
{
    static const std::array<int8_t, kNoiseSize> table = [] {
        std::array<int8_t, kNoiseSize> t{};
        std::mt19937 gen(12345);
        std::normal_distribution<double> dist(0.0, 3.0);
        for (auto& v : t)
            v = int8_t(std::clamp(std::lround(dist(gen)), -10L, 10L));
        return t;
    }();
    return table;
}

uint16_t FieldIndex(double kelvin)
{
    return uint16_t(std::clamp(std::lround((kelvin - kFieldBase) / kFieldStep), 0L, long(kTableSize - 1)));
}

void PutU16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

void PutFloat(std::vector<uint8_t>& b, size_t at, double v)
{
    PutU32(b, at, std::bit_cast<uint32_t>(float(v)));
}

int BytesPerPixel(uint32_t pixelFormat)
{
    return int((pixelFormat >> 19) & 0x1F);
}

}  // namespace

bool RenderSettings::SameFrameLayout(const RenderSettings& o) const
{
    return width == o.width && height == o.height && pixelFormat == o.pixelFormat;
}

// Input n is a square wave of hz, high during the first half of each period; input 2 lags by a
// quarter period. u counts periods since the wave's first rising edge.
static double Periods(int input, double seconds, double hz)
{
    return seconds * hz - (input == 0 ? 0.0 : 0.25);
}

int TriggerInputs::Level(int input, double seconds, double hz)
{
    return (int64_t(std::floor(2.0 * Periods(input, seconds, hz))) & 1) == 0 ? 1 : 0;
}

int64_t TriggerInputs::RisingEdges(int input, double from, double to, double hz)
{
    return int64_t(std::floor(Periods(input, to, hz))) - int64_t(std::floor(Periods(input, from, hz)));
}

int64_t TriggerInputs::FallingEdges(int input, double from, double to, double hz)
{
    return int64_t(std::floor(Periods(input, to, hz) - 0.5)) - int64_t(std::floor(Periods(input, from, hz) - 0.5));
}

RenderState::RenderState(const RenderSettings& settings) : settings_(settings)
{
    maxValue_ = settings_.pixelFormat == kMono14 ? 16383 : 65535;
    BuildField();
    BuildTable();
    BuildTrailer();
}

void RenderState::BuildField()
{
    const int w = settings_.width;
    const int rows = std::min(settings_.imageRows, settings_.height);
    field_.assign(size_t(std::max(w, 0)) * size_t(std::max(rows, 0)), 0);
    if (w <= 0 || rows <= 0)
        return;
    const double cx = w / 2.0;
    const double cy = rows / 2.0;
    // The hot object: a plateau around the centre with a soft edge.
    const double hotRadius = std::max(rows / 6.0, 4.0);
    const double hotEdge = hotRadius * 1.5;
    for (int y = 0; y < rows; ++y) {
        // A gentle vertical gradient of the background, +-0.5 K.
        const double background = kBackgroundKelvin + (double(y) / rows - 0.5);
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            double t = background;
            if (d <= hotRadius)
                t = kHotKelvin;
            else if (d < hotEdge)
                t = kHotKelvin + (background - kHotKelvin) * (d - hotRadius) / (hotEdge - hotRadius);
            field_[size_t(y) * w + x] = FieldIndex(t);
        }
    }
    coldRadius_ = std::max(int(rows / 10), 2);
    orbitRadius_ = rows * 0.36;
}

void RenderState::BuildTable()
{
    table_.resize(kTableSize);
    for (int k = 0; k < kTableSize; ++k)
        table_[k] = uint16_t(ValueForKelvin(kFieldBase + k * kFieldStep));
}

uint32_t RenderState::ValueForKelvin(double t) const
{
    if (settings_.meaning == PixelMeaning::Linear)
        return LinearCountsForKelvin(t, settings_.kelvinPerCount, maxValue_);
    return settings_.signal.SignalForKelvin(t, maxValue_);
}

void RenderState::BuildTrailer()
{
    trailer_.clear();
    if (!settings_.trailer)
        return;
    const int w = settings_.width;
    const int rows = settings_.imageRows;
    const SignalModel& s = settings_.signal;
    constexpr size_t kStatus = 32, kHeader = 64, kIndex = 64, kCameraData = 2108;
    trailer_.assign(kStatus + kHeader + kIndex + kCameraData, 0);

    // Record header.
    const size_t h = kStatus;
    std::memcpy(&trailer_[h], "QZM", 4);
    static const char* const kTag[] = {"QV31Z_RBFJ", "QL27_RBFJ", "QNRZ_RBFO", "QP9W_RBFJ"};
    std::strncpy(reinterpret_cast<char*>(&trailer_[h + 4]), kTag[settings_.family], 15);
    PutU32(trailer_, h + 20, 100);
    PutU32(trailer_, h + 24, 64);
    PutU32(trailer_, h + 28, 2);
    PutU32(trailer_, h + 32, 3);
    PutU16(trailer_, h + 36, 1);

    // Index: the camera-data entry first, then the pixel entry.
    const size_t i0 = h + kHeader;
    PutU16(trailer_, i0 + 0, 32);
    PutU16(trailer_, i0 + 2, 0);
    PutU32(trailer_, i0 + 4, 102);
    PutU32(trailer_, i0 + 8, 1);
    PutU32(trailer_, i0 + 12, 128);
    PutU32(trailer_, i0 + 16, uint32_t(kCameraData));
    const size_t i1 = i0 + 32;
    PutU16(trailer_, i1 + 0, 1);
    PutU16(trailer_, i1 + 2, 2);
    PutU32(trailer_, i1 + 4, 100);
    PutU32(trailer_, i1 + 8, 2);
    PutU32(trailer_, i1 + 12, uint32_t(128 + kCameraData));
    PutU32(trailer_, i1 + 16, uint32_t(w * rows * 2 + 32));

    // Camera-data block: geometry, object parameters, constants.
    const size_t c = i0 + kIndex;
    PutU16(trailer_, c + 0, 2);
    PutU16(trailer_, c + 2, uint32_t(w));
    PutU16(trailer_, c + 4, uint32_t(rows));
    PutU16(trailer_, c + 12, uint32_t(w - 1));
    PutU16(trailer_, c + 16, uint32_t(rows - 1));
    PutFloat(trailer_, c + 32, s.object.emissivity);
    PutFloat(trailer_, c + 36, s.object.distance);
    PutFloat(trailer_, c + 40, s.object.reflectedTemperature);
    PutFloat(trailer_, c + 44, s.object.atmosphericTemperature);
    PutFloat(trailer_, c + 48, s.object.opticsTemperature);
    PutFloat(trailer_, c + 52, s.object.opticsTransmission);
    PutFloat(trailer_, c + 56, 1.0);
    PutFloat(trailer_, c + 60, s.object.humidity);
    // Planck terms: P1 / P2 = R.
    const float b = float(s.B);
    const float f = float(s.F);
    const float p1 = float((std::exp(double(b) / 573.0) - double(f)) * 1542.0);
    const float p2 = 1.0f / (float(s.R) / p1);
    PutFloat(trailer_, c + 88, p1);
    PutFloat(trailer_, c + 92, b);
    PutFloat(trailer_, c + 96, f);
    PutFloat(trailer_, c + 112, s.atmosphere.alpha1);
    PutFloat(trailer_, c + 116, s.atmosphere.alpha2);
    PutFloat(trailer_, c + 120, s.atmosphere.beta1);
    PutFloat(trailer_, c + 124, s.atmosphere.beta2);
    PutFloat(trailer_, c + 128, s.atmosphere.X);
    PutFloat(trailer_, c + 144, 5000.0);
    PutFloat(trailer_, c + 148, 0.0);
    for (size_t off : {152, 160, 168})
        PutFloat(trailer_, c + off, 100000.0);
    for (size_t off : {156, 164, 172})
        PutFloat(trailer_, c + off, 0.000001);
    PutU32(trailer_, c + 776, uint32_t(-s.J0));
    PutFloat(trailer_, c + 780, p2);
    PutU16(trailer_, c + 784, 0);
    PutU16(trailer_, c + 786, 65535);
    PutFloat(trailer_, c + 872, 1.0);
    PutFloat(trailer_, c + 876, 1.0);
}

void RenderState::Render(uint8_t* data, size_t size, double seconds, double previousSeconds, uint32_t frameId) const
{
    const RenderSettings& st = settings_;
    const int bpp = BytesPerPixel(st.pixelFormat);
    const int w = st.width;
    const int rows = std::min(st.imageRows, st.height);
    const size_t pixels = field_.size();
    const size_t imageBytes = pixels * size_t(bpp);
    if (bpp < 1 || bpp > 2 || imageBytes > size) {
        std::memset(data, 0, size);
        return;
    }

    const auto& noise = Noise();
    const size_t start = (size_t(frameId) * 2654435761u) % kNoiseSize;
    auto valueAt = [&](size_t i, uint16_t idx) -> uint16_t {
        int k = int(idx) + noise[(start + i) % kNoiseSize];
        return table_[size_t(std::clamp(k, 0, kTableSize - 1))];
    };

    // The cold object, circling slowly around the centre.
    const double angle = 2.0 * M_PI * seconds / kOrbitSeconds;
    const int coldX = int(std::lround(w / 2.0 + orbitRadius_ * std::cos(angle)));
    const int coldY = int(std::lround(rows / 2.0 + orbitRadius_ * std::sin(angle)));
    const uint16_t coldIdx = FieldIndex(kColdKelvin);
    const int r2 = coldRadius_ * coldRadius_;

    auto render = [&](auto* out) {
        using T = std::remove_pointer_t<decltype(out)>;
        const int shift = sizeof(T) == 1 ? 8 : 0;
        for (size_t i = 0; i < pixels; ++i)
            out[i] = T(valueAt(i, field_[i]) >> shift);
        for (int y = std::max(coldY - coldRadius_, 0); y <= std::min(coldY + coldRadius_, rows - 1); ++y)
            for (int x = std::max(coldX - coldRadius_, 0); x <= std::min(coldX + coldRadius_, w - 1); ++x)
                if ((x - coldX) * (x - coldX) + (y - coldY) * (y - coldY) <= r2) {
                    const size_t i = size_t(y) * w + x;
                    out[i] = T(valueAt(i, coldIdx) >> shift);
                }
        if (st.flip)
            std::reverse(out, out + pixels);
    };
    if (bpp == 2)
        render(reinterpret_cast<uint16_t*>(data));
    else
        render(data);

    size_t used = imageBytes;
    if (st.trailer && !trailer_.empty() && imageBytes + trailer_.size() <= size) {
        uint8_t* t = data + imageBytes;
        std::memcpy(t, trailer_.data(), trailer_.size());
        for (int input = 0; input < 2; ++input) {
            uint8_t events = 0;
            if (TriggerInputs::RisingEdges(input, previousSeconds, seconds, st.triggerHz) > 0)
                events |= 0x01;
            if (TriggerInputs::FallingEdges(input, previousSeconds, seconds, st.triggerHz) > 0)
                events |= 0x02;
            t[2 + input] = events;
            t[10 + input] = uint8_t(TriggerInputs::Level(input, seconds, st.triggerHz));
        }
        used += trailer_.size();
    }
    if (used < size)
        std::memset(data + used, 0, size - used);
}

}  // namespace camsim
