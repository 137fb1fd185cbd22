#pragma once

#include "camsim/CameraDescription.h"
#include "camsim/Scene.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace camsim {

struct Options {
    int family = 0; // 0..3
    std::string address = "127.0.0.1";
    // The camera's frame rate at start: its rate feature is set to the listed rate nearest to it
    // (so a viewer reads the rate it streams); a rate the family does not list is streamed all
    // the same until a client sets the rate feature. 0: the family's default rate.
    double fps = 0;
    double triggerHz = 1.0;          // toggling rate of the two trigger inputs
    Scene scene = Scene::Default();  // what the camera looks at first; SetScene replaces it
    FamilyTwoVariant familyTwo = {}; // family 2: features the camera lacks
    // Trigger events of families 2 and 3: sent on the GigE Vision message channel (the trigger
    // counters sit on event ports), or counted in registers for a client to poll (the camera has no
    // message channel then).
    bool messageChannel = true;
    int eventWindow = 1; // events sent before waiting for their acknowledgements
    // The order of the trailer's index: the camera-data entry first (as the record is laid out),
    // or the pixel entry first.
    bool trailerPixelEntryFirst = false;
};

// What the camera has sent since it was constructed: frames filled, and those whose status block
// flags a trigger event on input 1 and on input 2.
struct SentFrames {
    uint64_t frames = 0;
    uint64_t input1Events = 0;
    uint64_t input2Events = 0;
    bool operator==(const SentFrames&) const = default;
};

// What the camera did with its trigger events.
struct EventCounts {
    uint64_t sent = 0; // events sent, or counted in a register (a retransmission is not one)
    uint64_t sentPerInput[2] = {0, 0};
    uint64_t retransmissions = 0; // sent again for want of an acknowledgement
    uint64_t unacknowledged = 0;  // given up after the last retry
    uint64_t lost = 0;            // raised while no client had the message channel open
    uint64_t waiting = 0;         // not yet acknowledged
};

// One switch of a digital output as the camera saw it: the state its register took, stamped at the
// register poll that found it (about every 5 ms, so a switch is late by up to one poll period and a
// pulse shorter than that may be missed).
struct OutputChange {
    int output = 0; // 1 or 2 (ports 2 and 3; family 2: "UserOutputValue" is output 1)
    bool on = false;
    std::chrono::steady_clock::time_point time;
};

// A GigE Vision thermal camera in software: one camera of the given family, served on
// address:3956 (GVCP) with its GenICam description, streaming a thermal scene while acquiring.
class SimulatedCamera {
public:
    explicit SimulatedCamera(Options options);
    ~SimulatedCamera(); // stops
    SimulatedCamera(const SimulatedCamera&) = delete;
    SimulatedCamera& operator=(const SimulatedCamera&) = delete;

    bool Start(); // serves GVCP on address:3956 and streams when acquiring; false if it cannot bind
    void Stop();  // stops answering (a real camera unplugged); Start() again serves again
    bool IsRunning() const;
    const Options& GetOptions() const;

    // Identity as the camera reports it.
    std::string VendorName() const;
    std::string ModelName() const;
    std::string ManufacturerInfo() const; // contains the family's substring
    std::string UserId() const;           // value of "GevDeviceUserID "
    std::string SerialNumber() const;

    // Geometry as configured at start (the values a viewer writes, or reads for family 2).
    int SensorWidth() const;      // "Width"
    int SensorHeight() const;     // "Height" at full frame, trailer lines included
    int ImageRows() const;        // pixel rows proper at full frame (240, 480, 512, 768)
    uint32_t PixelFormat() const; // Mono16 0x01100007, family 2 Mono14 0x01100025
    bool HasTrailer() const;      // families 0, 1 (full frame) and 3

    // The scene, replaceable before Start and while streaming, from any thread: every frame the
    // camera fills after SetScene returns shows the new scene (frames already sent do not).
    void SetScene(const camsim::Scene& scene);
    camsim::Scene GetScene() const;

    // What the camera renders now, without noise, at a pixel of the image as it sends it (row 0 at
    // the top of the frame, after a flip; trailer lines excluded), with the same conversion as its
    // frames: for its current geometry, pixel format, temperature-linear or radiometric output,
    // calibration case or gain mode, and object parameters. ExpectedRawValue is the value in the
    // pixel format's width (Mono8: 8 bits); ExpectedKelvin the scene temperature behind it (to
    // 0.01 K). Moving objects are placed at the time of the call. nullopt while the camera is not
    // running and outside the image. A feature a client writes is taken up within a few milliseconds
    // (a geometry or pixel format by the next frame at once): wait for these values to follow before
    // comparing frames with them.
    std::optional<uint32_t> ExpectedRawValue(int row, int column) const;
    std::optional<double> ExpectedKelvin(int row, int column) const;

    // The frames sent so far, counted as they are filled; any thread.
    SentFrames FramesSent() const;

    // Test hooks: the camera's own feature values, read or changed as if the camera did it itself
    // (no GVCP traffic). Names are GenICam feature names; false / nullopt for an unknown name or
    // a feature of another kind. Indexed features (by "CurrentPort" or "QueryCase") use the
    // index held in the camera at the time of the call.
    // Width, Height, PixelFormat and IRFormat beyond what the camera can take (outside the range, a
    // value it does not list) are only reported: the camera goes on streaming as before, and reports
    // the value (its low 32 bits) until one it can take is set. SetInteger("PayloadSize", n) makes it
    // report n instead of the size of its geometry; a negative n ends that. Clients writing these
    // features over GVCP get a width or height clamped to the range and an unlisted value refused.
    std::optional<int64_t> GetInteger(const std::string& feature) const;
    std::optional<double> GetFloat(const std::string& feature) const;
    bool SetInteger(const std::string& feature, int64_t value);
    bool SetFloat(const std::string& feature, double value);

    // Trigger events. Each rising edge of an input raises an event where the client programmed the
    // camera's event logic (family 2: input 1; family 3: inputs 1 and 2): an EVENTDATA packet on the
    // message channel whose data is what the trigger counter reads then (family 2 the same mask every
    // time, family 3 bit 2 or bit 3), or one more count in the counter's register. PulseInput adds
    // `count` rising edges on `input` (0 or 1) at once, a burst; it returns the events raised.
    // The camera's own feature "SimulatorEventsSent" reads EventCounts().sent as well.
    int PulseInput(int input, int count);
    EventCounts GetEventCounts() const;
    // Every switch of the digital outputs since the camera was constructed, oldest first; outputs
    // start off. Any thread.
    std::vector<OutputChange> OutputHistory() const;

    // Ignores the next `count` acknowledgements of the client, as if they were lost on the way.
    void LoseAcknowledgements(int count);

    // The GenICam XML the camera serves (generated at construction).
    const std::string& GenicamXml() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace camsim
