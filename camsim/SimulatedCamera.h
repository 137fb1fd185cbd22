#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace camsim {

struct Options {
    int family = 0;                    // 0..3
    std::string address = "127.0.0.1";
    double fps = 0;                    // 0: the family's default rate
    double triggerHz = 1.0;            // toggling rate of the two trigger inputs
};

// Scene temperatures, in kelvin. The hot object covers the image centre (so the centre spot reads
// HotKelvin), the cold object circles slowly around it, the background is near room temperature.
struct SceneTemperatures {
    double background = 295.0;
    double hot = 340.0;
    double cold = 270.0;
};

// A GigE Vision thermal camera in software: one camera of the given family, served on
// address:3956 (GVCP) with its GenICam description, streaming a thermal scene while acquiring.
class SimulatedCamera {
public:
    explicit SimulatedCamera(Options options);
    ~SimulatedCamera();                // stops
    SimulatedCamera(const SimulatedCamera&) = delete;
    SimulatedCamera& operator=(const SimulatedCamera&) = delete;

    bool Start();                      // serves GVCP on address:3956 and streams when acquiring; false if it cannot bind
    void Stop();                       // stops answering (a real camera unplugged); Start() again serves again
    bool IsRunning() const;
    const Options& GetOptions() const;

    // Identity as the camera reports it.
    std::string VendorName() const;
    std::string ModelName() const;
    std::string ManufacturerInfo() const;   // contains the family's substring
    std::string UserId() const;             // value of "GevDeviceUserID "
    std::string SerialNumber() const;

    // Geometry as configured at start (the values a viewer writes, or reads for family 2).
    int SensorWidth() const;           // "Width"
    int SensorHeight() const;          // "Height" at full frame, trailer lines included
    int ImageRows() const;             // pixel rows proper at full frame (240, 480, 512, 768)
    uint32_t PixelFormat() const;      // Mono16 0x01100007, family 2 Mono14 0x01100025
    bool HasTrailer() const;           // families 0, 1 (full frame) and 3

    // The scene and the value the centre spot must convert back to.
    static SceneTemperatures Scene();
    static double ExpectedCentreKelvin();

    // Test hooks: the camera's own feature values, read or changed as if the camera did it itself
    // (no GVCP traffic). Names are GenICam feature names; false / nullopt for an unknown name or
    // a feature of another kind. Indexed features (by "CurrentPort" or "QueryCase") use the
    // index held in the camera at the time of the call.
    std::optional<int64_t> GetInteger(const std::string& feature) const;
    std::optional<double> GetFloat(const std::string& feature) const;
    bool SetInteger(const std::string& feature, int64_t value);
    bool SetFloat(const std::string& feature, double value);

    // The GenICam XML the camera serves (generated at construction).
    const std::string& GenicamXml() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace camsim
