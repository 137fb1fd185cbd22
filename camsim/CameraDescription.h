#pragma once

// The feature set of one simulated camera family: every feature with its kind, register and
// start value, and the GenICam XML generated from it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace camsim {

enum class FeatureKind { Integer, Float, Enumeration, Boolean, Command, String };
enum class FeatureAccess { ReadOnly, ReadWrite };

struct EnumEntry {
    std::string name;
    int64_t value;
};

struct Feature {
    std::string name;
    FeatureKind kind = FeatureKind::Integer;
    FeatureAccess access = FeatureAccess::ReadWrite;
    std::string category;
    uint32_t address = 0; // register address (for indexed features: of index 0)
    uint32_t length = 4;  // bytes: 4 for integers and enumerations, 8 for floats and 64-bit integers
    bool isSigned = false;
    bool hasRange = false;
    double min = 0;
    double max = 0;
    std::vector<EnumEntry> entries;
    std::string indexedBy; // selector feature (pIndex), empty when not indexed
    uint32_t indexCount = 1;
    int64_t initInteger = 0; // start value of integers, enumerations, booleans (every index)
    double initFloat = 0;
    std::string initString;
    bool bootstrap = false;       // lives in the standard bootstrap area, written by the camera itself
    bool standardXml = false;     // emitted by a hand-written XML fragment
    uint32_t reportedAddress = 0; // register of a value reported instead of the real one (0 there: none)
    // On the event port of this GigE Vision event id (0: a register of the camera). `address` is
    // then the feature's offset in the event's bytes (its 16-byte header, then its data).
    uint16_t eventId = 0;
};

// A GigE Vision event the camera sends, with the name its "EventSelector" lists it under.
struct EventKind {
    uint16_t id = 0;
    std::string name;
};

// Register addresses of the standard registers the fake camera itself uses.
namespace reg {
constexpr uint32_t MacHigh = 0x0008;
constexpr uint32_t CurrentIp = 0x0024;
constexpr uint32_t VendorName = 0x0048;
constexpr uint32_t ModelName = 0x0068;
constexpr uint32_t DeviceVersion = 0x0088;
constexpr uint32_t ManufacturerInfo = 0x00A8;
constexpr uint32_t SerialNumber = 0x00D8;
constexpr uint32_t UserName = 0x00E8;
constexpr uint32_t Width = 0x0100;
constexpr uint32_t Height = 0x0104;
constexpr uint32_t AcquisitionCommand = 0x0124;
constexpr uint32_t PixelFormat = 0x0128;
constexpr uint32_t MessageChannelCount = 0x0900;
constexpr uint32_t MessageChannelPort = 0x0B00;
constexpr uint32_t MessageChannelDestination = 0x0B10;
constexpr uint32_t MessageChannelTimeout = 0x0B14;
constexpr uint32_t MessageChannelRetryCount = 0x0B18;
constexpr uint32_t MessageChannelSourcePort = 0x0B1C;
constexpr uint32_t AcquisitionMode = 0x012C;
constexpr uint32_t FramePeriodUs = 0x0138;
constexpr uint32_t StreamChannelPort = 0x0D00;
constexpr uint32_t StreamPacketSize = 0x0D04;
constexpr uint32_t StreamDestination = 0x0D18;
constexpr uint32_t FirstOwn = 0x1000; // our own features from here on
constexpr uint32_t EndOwn = 0x4000;
} // namespace reg

constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kMono14 = 0x01100025;
constexpr uint32_t kMono16 = 0x01100007;

struct FamilyIdentity {
    std::string vendor;
    std::string model;
    std::string manufacturerInfo;
    std::string userId;
    std::string serial;
    std::string version;
};

struct FamilyGeometry {
    int width = 0;
    int height = 0;    // configured lines, trailer included
    int imageRows = 0; // pixel rows proper
    uint32_t pixelFormat = kMono16;
    bool trailer = false;
};

// Features a family-2 camera may lack: "TemperatureLinearMode" (no temperature-linear output) and
// "O" (no radiometric constants a viewer can use).
struct FamilyTwoVariant {
    bool temperatureLinearMode = true;
    bool offset = true;
};

class CameraDescription {
public:
    // `variant`: family 2, the features the camera lacks. `eventPorts`: the trigger counters of
    // families 2 and 3 sit on the ports of the events that carry them; otherwise in registers the
    // camera counts in.
    explicit CameraDescription(int family, FamilyTwoVariant variant = {}, bool eventPorts = true);

    int Family() const { return family_; }
    const FamilyIdentity& Identity() const { return identity_; }
    const FamilyGeometry& Geometry() const { return geometry_; }
    const std::vector<Feature>& Features() const { return features_; }
    const Feature* Find(const std::string& name) const;
    // The event that carries the family's trigger counter, when it sits on an event port.
    const EventKind* TriggerEvent() const { return triggerEvent_.id != 0 ? &triggerEvent_ : nullptr; }
    // Whether "PixelFormat" lists the value: Mono8 and Mono16, and Mono14 on family 2.
    bool OffersPixelFormat(uint32_t value) const;

    // Frame rate in Hz selected by a value of the family's rate feature; 0 for an unknown value.
    double RateForValue(int64_t value) const;
    const std::string& RateFeature() const { return rateFeature_; }
    int64_t DefaultRateValue() const { return defaultRateValue_; }

    std::string GenerateXml() const;

private:
    Feature& Add(Feature f);
    Feature& AddInteger(const std::string& category, const std::string& name, FeatureAccess access, int64_t init,
        int64_t min, int64_t max, bool isSigned = false);
    Feature& AddFloat(const std::string& category, const std::string& name, FeatureAccess access, double init,
        double min, double max);
    Feature& AddEnum(const std::string& category, const std::string& name, FeatureAccess access,
        std::vector<EnumEntry> entries, int64_t init);
    Feature& AddBool(const std::string& category, const std::string& name, FeatureAccess access, bool init);
    Feature& AddCommand(const std::string& category, const std::string& name);
    Feature& AddString(const std::string& category, const std::string& name, FeatureAccess access, uint32_t length,
        const std::string& init);
    uint32_t Allocate(uint32_t bytes);

    void AddStandard();
    void AddRadiometryGainOffset();
    void AddRadiometryOffset(const FamilyTwoVariant& variant);
    void AddCases();
    void AddIo(bool selectorPorts);
    void AddFocus();
    void AddCameraState();
    void AddPlcFamily2();
    void AddPlcFamily3();

    int family_;
    FamilyIdentity identity_;
    FamilyGeometry geometry_;
    std::vector<Feature> features_;
    std::map<std::string, size_t> byName_;
    std::vector<std::string> categories_;
    uint32_t next_ = reg::FirstOwn;
    std::string rateFeature_;
    std::map<int64_t, double> rates_;
    int64_t defaultRateValue_ = 0;
    bool eventPorts_ = true;
    EventKind triggerEvent_;
};

} // namespace camsim
