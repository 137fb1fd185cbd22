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

constexpr double kFieldBase = kSceneMinKelvin; // kelvin at table index 0
constexpr double kFieldStep = 0.01;            // kelvin per table step
constexpr int kTableSize = int((kSceneMaxKelvin - kSceneMinKelvin) / kFieldStep + 0.5) + 1;
constexpr size_t kNoiseSize = 4096;

static_assert(kTableSize <= 65536, "field indices are 16-bit");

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
    if (std::isnan(kelvin))
        return 0;
    return uint16_t(std::clamp(std::lround((kelvin - kFieldBase) / kFieldStep), 0L, long(kTableSize - 1)));
}

PlacedObject Place(const SceneObject& o, int width, int rows, double seconds)
{
    // Image units: x and widths scale with the width, everything else with the pixel rows.
    const double sx = o.units == SceneUnits::Image ? width : 1.0;
    const double sy = o.units == SceneUnits::Image ? rows : 1.0;
    PlacedObject p;
    p.shape = o.shape;
    p.index = FieldIndex(o.kelvin);
    p.cx = o.x * sx;
    p.cy = o.y * sy;
    if (o.Moves()) {
        const double angle = o.orbitPhase + 2.0 * M_PI * seconds / o.orbitSeconds;
        p.cx += o.orbitRadius * sy * std::cos(angle);
        p.cy += o.orbitRadius * sy * std::sin(angle);
    }
    double reachX = 0, reachY = 0;
    if (o.shape == SceneObject::Shape::Disc) {
        p.radius = std::max(o.radius * sy, o.minRadius);
        p.edge = p.radius * std::max(o.softEdge, 0.0);
        reachX = reachY = p.radius + p.edge;
    } else {
        p.halfWidth = std::max(o.width * sx, 0.0) / 2.0;
        p.halfHeight = std::max(o.height * sy, 0.0) / 2.0;
        p.edge = std::min(p.halfWidth, p.halfHeight) * std::max(o.softEdge, 0.0);
        reachX = p.halfWidth + p.edge;
        reachY = p.halfHeight + p.edge;
    }
    // Pixels whose centres (x + 0.5, y + 0.5) may lie within reach; far-off objects touch none.
    auto first = [](double from, int size) { return int(std::clamp(std::ceil(from - 0.5), 0.0, double(size))); };
    auto last = [](double to, int size) { return int(std::clamp(std::floor(to - 0.5), -1.0, double(size - 1))); };
    p.left = first(p.cx - reachX, width);
    p.right = last(p.cx + reachX, width);
    p.top = first(p.cy - reachY, rows);
    p.bottom = last(p.cy + reachY, rows);
    return p;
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

} // namespace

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

uint16_t PlacedObject::Paint(int x, int y, uint16_t beneath) const
{
    const double dx = x + 0.5 - cx;
    const double dy = y + 0.5 - cy;
    double d; // distance outside the shape
    if (shape == SceneObject::Shape::Disc) {
        const double d2 = dx * dx + dy * dy;
        if (d2 <= radius * radius)
            return index;
        d = std::sqrt(d2) - radius;
    } else {
        const double ox = std::max(std::abs(dx) - halfWidth, 0.0);
        const double oy = std::max(std::abs(dy) - halfHeight, 0.0);
        if (ox == 0 && oy == 0)
            return index;
        d = std::hypot(ox, oy);
    }
    if (d >= edge)
        return beneath;
    const double f = d / edge;
    return uint16_t(std::lround(index + (double(beneath) - index) * f));
}

RenderState::RenderState(const RenderSettings& settings, const Scene& scene) : settings_(settings), scene_(scene)
{
    maxValue_ = settings_.pixelFormat == kMono14 ? 16383 : 65535;
    firstLive_ = scene_.objects.size();
    for (size_t k = 0; k < scene_.objects.size(); ++k)
        if (scene_.objects[k].Moves()) {
            firstLive_ = k;
            break;
        }
    BuildField();
    BuildTable();
    BuildTrailer();
}

int RenderState::Rows() const
{
    return std::max(std::min(settings_.imageRows, settings_.height), 0);
}

void RenderState::BuildField()
{
    const int w = std::max(settings_.width, 0);
    const int rows = Rows();
    field_.assign(size_t(w) * size_t(rows), 0);
    if (w == 0 || rows == 0)
        return;
    for (int y = 0; y < rows; ++y) {
        const uint16_t background =
            FieldIndex(scene_.backgroundKelvin + scene_.backgroundGradient * (double(y) / rows - 0.5));
        std::fill_n(field_.begin() + ptrdiff_t(size_t(y) * w), w, background);
    }
    // The still objects before the first moving one, painted once.
    for (size_t k = 0; k < firstLive_; ++k) {
        const PlacedObject p = Place(scene_.objects[k], w, rows, 0.0);
        for (int y = p.top; y <= p.bottom; ++y)
            for (int x = p.left; x <= p.right; ++x) {
                uint16_t& f = field_[size_t(y) * w + x];
                f = p.Paint(x, y, f);
            }
    }
}

std::vector<PlacedObject> RenderState::PlaceLive(double seconds) const
{
    std::vector<PlacedObject> live;
    live.reserve(scene_.objects.size() - firstLive_);
    for (size_t k = firstLive_; k < scene_.objects.size(); ++k)
        live.push_back(Place(scene_.objects[k], settings_.width, Rows(), seconds));
    return live;
}

uint16_t RenderState::Compose(size_t i, int x, int y, const std::vector<PlacedObject>& live) const
{
    uint16_t index = field_[i];
    for (const PlacedObject& p : live)
        if (x >= p.left && x <= p.right && y >= p.top && y <= p.bottom)
            index = p.Paint(x, y, index);
    return index;
}

std::optional<uint16_t> RenderState::IndexAt(int row, int column, double seconds) const
{
    const int w = settings_.width;
    const int rows = Rows();
    if (row < 0 || row >= rows || column < 0 || column >= w || field_.empty())
        return std::nullopt;
    if (settings_.flip) {
        row = rows - 1 - row;
        column = w - 1 - column;
    }
    return Compose(size_t(row) * w + column, column, row, PlaceLive(seconds));
}

std::optional<double> RenderState::KelvinAt(int row, int column, double seconds) const
{
    const auto index = IndexAt(row, column, seconds);
    if (!index)
        return std::nullopt;
    return kFieldBase + *index * kFieldStep;
}

std::optional<uint32_t> RenderState::ValueAt(int row, int column, double seconds) const
{
    const auto index = IndexAt(row, column, seconds);
    if (!index)
        return std::nullopt;
    const int shift = BytesPerPixel(settings_.pixelFormat) == 1 ? 8 : 0;
    return uint32_t(table_[*index]) >> shift;
}

void RenderState::BuildTable()
{
    table_.resize(kTableSize);
    if (settings_.meaning == PixelMeaning::Linear) {
        for (int k = 0; k < kTableSize; ++k)
            table_[k] = uint16_t(ValueForKelvin(kFieldBase + k * kFieldStep));
        return;
    }
    // The same values as ValueForKelvin, with gain and compensation formed once.
    const SignalModel& m = settings_.signal;
    const double g = m.Gain();
    const double q = m.Compensation();
    for (int k = 0; k < kTableSize; ++k)
        table_[k] = uint16_t(m.SignalForKelvin(kFieldBase + k * kFieldStep, maxValue_, g, q));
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

    // Index: the camera-data entry and the pixel entry, in the order the settings ask for. The
    // offsets are the camera's own (the blocks in index order); a recorder rewrites them.
    const size_t cameraEntry = h + kHeader + (settings_.pixelEntryFirst ? 32 : 0);
    const size_t pixelEntry = h + kHeader + (settings_.pixelEntryFirst ? 0 : 32);
    const uint32_t pixelBlock = uint32_t(w * rows * 2 + 32);
    PutU16(trailer_, cameraEntry + 0, 32);
    PutU16(trailer_, cameraEntry + 2, 0);
    PutU32(trailer_, cameraEntry + 4, 102);
    PutU32(trailer_, cameraEntry + 8, 1);
    PutU32(trailer_, cameraEntry + 12, settings_.pixelEntryFirst ? 128 + pixelBlock : 128);
    PutU32(trailer_, cameraEntry + 16, uint32_t(kCameraData));
    PutU16(trailer_, pixelEntry + 0, 1);
    PutU16(trailer_, pixelEntry + 2, 2);
    PutU32(trailer_, pixelEntry + 4, 100);
    PutU32(trailer_, pixelEntry + 8, 2);
    PutU32(trailer_, pixelEntry + 12, settings_.pixelEntryFirst ? 128 : uint32_t(128 + kCameraData));
    PutU32(trailer_, pixelEntry + 16, pixelBlock);

    // Camera-data block: geometry, object parameters, constants.
    const size_t c = h + kHeader + kIndex;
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
    // The constants in the offset form T = B / ln(R' / (S - O') + F), which converts this camera's
    // own pixels (with the object parameters of a plain view: emissivity 1, no air, no optics), so
    // that a record reads back without the camera. The gain-offset form S = J1 * W + J0 gives
    // R' = R * J1 and O' = J0: P1 / P2 = R', and offset 776 holds -O'. An offset-form camera has
    // J1 = 1 and carries its O there instead.
    const double rPrime = s.offsetForm ? s.R : s.R * s.J1;
    const double oPrime = s.offsetForm ? s.O : double(s.J0);
    const float b = float(s.B);
    const float f = float(s.F);
    const float p1 = float((std::exp(double(b) / 573.0) - double(f)) * 1542.0);
    const float p2 = 1.0f / (float(rPrime) / p1);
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
    PutU32(trailer_, c + 776, uint32_t(int32_t(std::lround(-oPrime))));
    PutFloat(trailer_, c + 780, p2);
    PutU16(trailer_, c + 784, 0);
    PutU16(trailer_, c + 786, 65535);
    PutFloat(trailer_, c + 872, 1.0);
    PutFloat(trailer_, c + 876, 1.0);
}

RenderState::FlaggedEvents RenderState::Render(
    uint8_t* data, size_t size, double seconds, double previousSeconds, uint32_t frameId) const
{
    FlaggedEvents flagged;
    const RenderSettings& st = settings_;
    const int bpp = BytesPerPixel(st.pixelFormat);
    const int w = st.width;
    const size_t pixels = field_.size();
    const size_t imageBytes = pixels * size_t(bpp);
    if (bpp < 1 || bpp > 2 || imageBytes > size) {
        std::memset(data, 0, size);
        return flagged;
    }

    const auto& noise = Noise();
    const size_t start = (size_t(frameId) * 2654435761u) % kNoiseSize;
    const bool noisy = scene_.noise;
    auto valueAt = [&](size_t i, uint16_t idx) -> uint16_t {
        if (!noisy)
            return table_[idx];
        int k = int(idx) + noise[(start + i) % kNoiseSize];
        return table_[size_t(std::clamp(k, 0, kTableSize - 1))];
    };
    const std::vector<PlacedObject> live = PlaceLive(seconds);

    auto render = [&](auto* out) {
        using T = std::remove_pointer_t<decltype(out)>;
        const int shift = sizeof(T) == 1 ? 8 : 0;
        for (size_t i = 0; i < pixels; ++i)
            out[i] = T(valueAt(i, field_[i]) >> shift);
        // The moving objects (and whatever the scene paints after them), over their own pixels only.
        for (const PlacedObject& p : live)
            for (int y = p.top; y <= p.bottom; ++y)
                for (int x = p.left; x <= p.right; ++x) {
                    const size_t i = size_t(y) * w + x;
                    out[i] = T(valueAt(i, Compose(i, x, y, live)) >> shift);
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
            (input == 0 ? flagged.input1 : flagged.input2) = (events & 0x01) != 0;
            t[10 + input] = uint8_t(TriggerInputs::Level(input, seconds, st.triggerHz));
        }
        used += trailer_.size();
    }
    if (used < size)
        std::memset(data + used, 0, size - used);
    return flagged;
}

} // namespace camsim
