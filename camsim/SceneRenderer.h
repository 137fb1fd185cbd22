#pragma once

// The thermal scene and its rendering into frames. Configure once per camera state (geometry,
// pixel meaning, constants: a per-pixel temperature field and a temperature-to-value table),
// then render per frame with table look-ups only.

#include "camsim/SignalModel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace camsim {

enum class PixelMeaning { Signal, Linear };

struct RenderSettings {
    int family = 0;
    int width = 0;
    int height = 0;          // configured lines
    int imageRows = 0;       // pixel rows proper
    uint32_t pixelFormat = 0;
    bool trailer = false;    // status block and record skeleton after the pixel rows
    bool flip = false;       // image sent rotated by 180 degrees
    PixelMeaning meaning = PixelMeaning::Signal;
    double kelvinPerCount = 0.1;
    SignalModel signal;
    double triggerHz = 1.0;

    bool SameFrameLayout(const RenderSettings& o) const;
};

// Levels and edges of the two trigger inputs: square waves of triggerHz, input 2 a quarter period later.
struct TriggerInputs {
    static int Level(int input, double seconds, double hz);
    // Rising edges of the input in (from, to].
    static int64_t RisingEdges(int input, double from, double to, double hz);
    static int64_t FallingEdges(int input, double from, double to, double hz);
};

class RenderState {
public:
    explicit RenderState(const RenderSettings& settings);

    const RenderSettings& Settings() const { return settings_; }
    const std::vector<uint8_t>& TrailerTemplate() const { return trailer_; }

    // Writes one frame of `seconds` since the camera started into data (size bytes).
    // previousSeconds is the time of the previous frame, for the trigger events of the status block.
    void Render(uint8_t* data, size_t size, double seconds, double previousSeconds, uint32_t frameId) const;

    // Value the camera sends for an object at t kelvin (no noise).
    uint32_t ValueForKelvin(double t) const;

private:
    void BuildField();
    void BuildTable();
    void BuildTrailer();

    RenderSettings settings_;
    uint32_t maxValue_ = 65535;
    std::vector<uint16_t> field_;   // per pixel: temperature in 0.01 K above kFieldBase
    std::vector<uint16_t> table_;   // value per 0.01 K step
    std::vector<uint8_t> trailer_;
    int coldRadius_ = 0;
    double orbitRadius_ = 0;
};

// The scene in kelvin.
constexpr double kBackgroundKelvin = 295.0;
constexpr double kHotKelvin = 340.0;
constexpr double kColdKelvin = 270.0;

}  // namespace camsim
