#pragma once

// The rendering of a thermal scene into frames. Configure once per camera state and scene
// (geometry, pixel meaning, constants: a per-pixel temperature field with the still objects and a
// temperature-to-value table), then render per frame with table look-ups, placing only the moving
// objects anew.

#include "camsim/Scene.h"
#include "camsim/SignalModel.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace camsim {

enum class PixelMeaning { Signal, Linear };

struct RenderSettings {
    int family = 0;
    int width = 0;
    int height = 0;    // configured lines
    int imageRows = 0; // pixel rows proper
    uint32_t pixelFormat = 0;
    bool trailer = false;         // status block and record skeleton after the pixel rows
    bool pixelEntryFirst = false; // the skeleton's index lists the pixel entry before the camera data
    bool flip = false;            // image sent rotated by 180 degrees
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

// An object of the scene placed on one image at one time, in pixels.
struct PlacedObject {
    SceneObject::Shape shape = SceneObject::Shape::Disc;
    uint16_t index = 0; // its temperature as a field index
    double cx = 0, cy = 0;
    double radius = 0;    // disc
    double halfWidth = 0; // rectangle
    double halfHeight = 0;
    double edge = 0;                                // width of the soft edge
    int left = 0, top = 0, right = -1, bottom = -1; // pixels it may touch, inclusive; empty when right < left

    // The field index of pixel (x, y) with this object painted over `beneath`.
    uint16_t Paint(int x, int y, uint16_t beneath) const;
};

class RenderState {
public:
    RenderState(const RenderSettings& settings, const Scene& scene);

    const RenderSettings& Settings() const { return settings_; }
    const Scene& GetScene() const { return scene_; }
    const std::vector<uint8_t>& TrailerTemplate() const { return trailer_; }

    // The trigger events a frame's status block flags.
    struct FlaggedEvents {
        bool input1 = false;
        bool input2 = false;
    };

    // Writes one frame of `seconds` since the camera started into data (size bytes).
    // previousSeconds is the time of the previous frame, for the trigger events of the status block.
    // Returns the events the frame flags (none without a status block).
    FlaggedEvents Render(uint8_t* data, size_t size, double seconds, double previousSeconds, uint32_t frameId) const;

    // Value the camera sends for an object at t kelvin (no noise).
    uint32_t ValueForKelvin(double t) const;

    // What Render writes, without noise, for the pixel at (row, column) of the image as sent (after a
    // flip; trailer lines excluded), with the moving objects placed at `seconds`: the value in the
    // pixel format's width, and the scene temperature behind it. nullopt outside the image.
    std::optional<uint32_t> ValueAt(int row, int column, double seconds) const;
    std::optional<double> KelvinAt(int row, int column, double seconds) const;

private:
    void BuildField();
    void BuildTable();
    void BuildTrailer();
    int Rows() const;
    // The objects painted per frame (the first moving one and all after it), placed at `seconds`.
    std::vector<PlacedObject> PlaceLive(double seconds) const;
    // Field index of pixel i = (x, y) with the live objects painted over the still field.
    uint16_t Compose(size_t i, int x, int y, const std::vector<PlacedObject>& live) const;
    std::optional<uint16_t> IndexAt(int row, int column, double seconds) const;

    RenderSettings settings_;
    Scene scene_;
    size_t firstLive_ = 0; // objects from here on are painted per frame
    uint32_t maxValue_ = 65535;
    std::vector<uint16_t> field_; // per pixel: temperature in 0.01 K above kSceneMinKelvin
    std::vector<uint16_t> table_; // value per 0.01 K step
    std::vector<uint8_t> trailer_;
};

} // namespace camsim
