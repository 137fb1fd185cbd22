/*
 * Builds the feature table of a simulated thermal camera and writes it out as GenICam XML. The
 * constructor picks identity and frame geometry by family number, then runs a chain of Add calls;
 * these fill features_, byName_ and categories_ and hand out register addresses from one rising
 * counter, so the order of the calls decides the address layout. GenerateXml later walks the
 * finished table and emits a node, and where needed a register, per feature. The standard features
 * are the exception: they sit in the table for lookup, but their XML is hand-written. Find,
 * RateForValue and OffersPixelFormat answer questions from the same tables.
 */
#include "camsim/CameraDescription.h"

#include "camsim/Calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace camsim {

namespace {

// The "0x" prefix is part of the result; callers that need bare digits cut it with substr(2), so
// 0x9010 becomes "9010".
std::string Hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
}

// Seventeen significant digits are enough to read back exactly the same double, so a limit in the
// XML equals the one in the table. The price is text such as 0.10000000000000001 for 0.1.
std::string Num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Works one character at a time into a new string, so an ampersand it has produced is not escaped
// again. Apostrophes pass unchanged, which is fine because the attributes here are written in
// double quotes.
std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Every value other than ReadOnly comes out as "RW".
const char* AccessText(FeatureAccess a)
{
    return a == FeatureAccess::ReadOnly ? "RO" : "RW";
}

// Writes name as it is, so the caller must have escaped it. The register is unsigned and has no
// index; the intReg lambda in GenerateXml handles signed and indexed registers.
void IntReg(std::ostringstream& x, const std::string& name, uint32_t address, uint32_t length, FeatureAccess access)
{
    x << "<IntReg Name=\"" << name << "\" NameSpace=\"Custom\">\n  <Address>" << Hex(address) << "</Address>\n"
      << "  <Length>" << length << "</Length>\n  <AccessMode>" << AccessText(access) << "</AccessMode>\n"
      << "  <pPort>Device</pPort>\n  <Sign>Unsigned</Sign>\n  <Endianess>BigEndian</Endianess>\n</IntReg>\n";
}

// The start of a formula giving a feature's reported value where one is set (SHOWN: its register).
const char* const kReportedOr = "(SHOWN &gt;&gt; 32) ? (SHOWN &amp; 0xFFFFFFFF) : ";

// A feature's register behind a converter "<name>Converter": what a client writes is clamped to the
// feature's range (an integer) or refused when not listed (an enumeration keeps its value); what it
// reads is the reported value where one is set, else the register.
void GuardedRegister(std::ostringstream& x, const Feature& f, const std::string& regName)
{
    // The formulas go into the XML as raw text, so a less-than or greater-than sign must already
    // be written as an entity here.
    std::string to;
    if (f.kind == FeatureKind::Enumeration) {
        // Entries 0 and 1 give "(FROM = 0) || (FROM = 1) ? FROM : OLD". An unlisted value writes
        // OLD, the register's present content, back to it. The list must not be empty, or the
        // formula would start with the question mark.
        for (const EnumEntry& e : f.entries)
            to += (to.empty() ? "(FROM = " : " || (FROM = ") + std::to_string(e.value) + ")";
        to += " ? FROM : OLD";
    } else {
        // The cast to an integer keeps to_string from writing decimals. With a range of 1 to 320,
        // a write of 500 becomes 320 and a write of 0 becomes 1.
        const std::string lo = std::to_string(int64_t(f.min));
        const std::string hi = std::to_string(int64_t(f.max));
        to = "FROM &lt; " + lo + " ? " + lo + " : (FROM &gt; " + hi + " ? " + hi + " : FROM)";
    }
    const std::string name = Escape(f.name);
    // SHOWN and OLD are bound to registers by name, so these names must match the two IntReg calls
    // below. Reading applies FormulaFrom: a reported register of 0x100000280 has bit 32 set and
    // yields 640, while 0 there yields the real register.
    x << "<IntConverter Name=\"" << name << "Converter\" NameSpace=\"Custom\">\n"
      << "  <pVariable Name=\"SHOWN\">" << name << "ReportedReg</pVariable>\n"
      << "  <pVariable Name=\"OLD\">" << regName << "</pVariable>\n"
      << "  <FormulaTo>" << to << "</FormulaTo>\n  <FormulaFrom>" << kReportedOr << "TO</FormulaFrom>\n"
      << "  <pValue>" << regName << "</pValue>\n</IntConverter>\n";
    IntReg(x, regName, f.address, 4, f.access);
    // Read-only for clients and 8 bytes long, because the flag sits in bit 32, above the 32-bit
    // value.
    IntReg(x, name + "ReportedReg", f.reportedAddress, 8, FeatureAccess::ReadOnly);
}

} // namespace

// The family number selects everything that follows. The steps depend on each other: geometry_
// must be set before AddStandard, which takes the width and height limits from it, and AddStandard
// must run before the radiometry methods, which use its default rate value.
CameraDescription::CameraDescription(int family, FamilyTwoVariant variant, bool eventPorts)
    : family_(family), eventPorts_(eventPorts)
{
    // Must come before the family is used as an index into the two four-element tables below.
    if (family < 0 || family > 3)
        throw std::invalid_argument("camera family must be 0 to 3");

    static const char* const kSubstring[] = {"QV31Z", "QL27", "QNRZ", "QP9W"};
    static const char* const kModel[] = {
        "QV31Z-320 Thermal", "QL27-640 Thermal", "QNRZ-640 Thermal", "QP9W-1024 Thermal"};
    identity_.vendor = "Quorvis Simulated Optics";
    identity_.model = kModel[family];
    // The text carries the short family name: family 1 gives "Simulated thermal core QL27 rev 2",
    // and its serial number below becomes "QSIM10001".
    identity_.manufacturerInfo = std::string("Simulated thermal core ") + kSubstring[family] + " rev 2";
    identity_.userId = "Sim camera " + std::to_string(family);
    identity_.serial = "QSIM" + std::to_string(family) + "0001";
    identity_.version = "1.0.0";

    // The range check above leaves 3 as the one value that can reach the default branch.
    switch (family) {
    case 0: geometry_ = {320, 246, 240, kMono16, true}; break;
    case 1: geometry_ = {640, 483, 480, kMono16, true}; break;
    case 2: geometry_ = {640, 512, 512, kMono14, false}; break;
    default: geometry_ = {1024, 770, 768, kMono16, true}; break;
    }

    AddStandard();
    // Family 2 has its own radiometry and I/O features and no calibration cases or focus. The
    // other three share one set, to which family 3 adds its PLC.
    if (family == 2) {
        AddRadiometryOffset(variant);
        AddIo(false);
        AddPlcFamily2();
    } else {
        AddRadiometryGainOffset();
        AddCases();
        AddIo(true);
        AddFocus();
        if (family == 3)
            AddPlcFamily3();
    }
    AddCameraState();
    // Limited to the two families that also get PLC and event features.
    if (family == 2 || family == 3)
        AddInteger("Simulator", "SimulatorEventsSent", FeatureAccess::ReadOnly, 0, 0, 2147483647);
}

// Hands out addresses by moving next_ forward; nothing is ever given back. Blocks of 8 bytes or
// more start on a multiple of 8, smaller ones on a multiple of 4.
uint32_t CameraDescription::Allocate(uint32_t bytes)
{
    uint32_t align = bytes >= 8 ? 8 : 4;
    // Rounds up to the alignment: from 0x1004, a request for 8 bytes starts at 0x1008 and leaves a
    // gap of 4, while a request for 4 bytes starts at 0x1004 itself.
    next_ = (next_ + align - 1) / align * align;
    uint32_t at = next_;
    next_ += bytes;
    // next_ is already one past the new block, so a block ending exactly at EndOwn still fits.
    if (next_ > reg::EndOwn)
        throw std::logic_error("camera register space exhausted");
    return at;
}

// The single way into the table, used by all the typed helpers. It takes the feature by value, so
// a caller's own copy does not receive the address. Use the returned reference before the next
// Add, since growing the container may move its elements.
Feature& CameraDescription::Add(Feature f)
{
    // Checked before anything is allocated or stored, so a refused duplicate leaves the table and
    // next_ as they were.
    if (byName_.count(f.name))
        throw std::logic_error("duplicate feature " + f.name);
    // Address 0 means "not assigned yet". Bootstrap and standard features keep what they came
    // with, even 0 for those without a register of their own. An indexed feature gets one block
    // for all its elements, for example 8 bytes times the number of cases.
    if (!f.bootstrap && !f.standardXml && f.eventId == 0 && f.address == 0)
        f.address = Allocate(f.length * f.indexCount);
    // Categories are kept in order of first use, and GenerateXml lists them in that order.
    bool known = false;
    for (const auto& c : categories_)
        known = known || c == f.category;
    if (!known)
        categories_.push_back(f.category);
    // Stores the position the feature is about to take, so this must run before push_back. A
    // position stays valid when the container grows, which a pointer might not.
    byName_[f.name] = features_.size();
    features_.push_back(std::move(f));
    return features_.back();
}

// The limits are kept as doubles, as for floats, and cast back to integers for the XML. Doubles
// hold integers exactly up to 2 to the power 53, far above the largest limit used here.
Feature& CameraDescription::AddInteger(const std::string& category, const std::string& name, FeatureAccess access,
    int64_t init, int64_t min, int64_t max, bool isSigned)
{
    Feature f;
    f.name = name;
    f.kind = FeatureKind::Integer;
    f.access = access;
    f.category = category;
    f.isSigned = isSigned;
    f.hasRange = true;
    f.min = double(min);
    f.max = double(max);
    f.initInteger = init;
    return Add(std::move(f));
}

Feature& CameraDescription::AddFloat(
    const std::string& category, const std::string& name, FeatureAccess access, double init, double min, double max)
{
    Feature f;
    f.name = name;
    f.kind = FeatureKind::Float;
    f.access = access;
    f.category = category;
    // The register holds a 64-bit floating-point value.
    f.length = 8;
    f.hasRange = true;
    f.min = min;
    f.max = max;
    f.initFloat = init;
    return Add(std::move(f));
}

// Here init is the value of an entry, not its position in the list: family 3 starts its frame rate
// at 1, which is the first entry.
Feature& CameraDescription::AddEnum(const std::string& category, const std::string& name, FeatureAccess access,
    std::vector<EnumEntry> entries, int64_t init)
{
    Feature f;
    f.name = name;
    f.kind = FeatureKind::Enumeration;
    f.access = access;
    f.category = category;
    f.entries = std::move(entries);
    f.initInteger = init;
    return Add(std::move(f));
}

Feature& CameraDescription::AddBool(
    const std::string& category, const std::string& name, FeatureAccess access, bool init)
{
    Feature f;
    f.name = name;
    f.kind = FeatureKind::Boolean;
    f.access = access;
    f.category = category;
    f.initInteger = init ? 1 : 0;
    return Add(std::move(f));
}

// Sets no access mode, because GenerateXml writes every custom command register as read-write.
Feature& CameraDescription::AddCommand(const std::string& category, const std::string& name)
{
    Feature f;
    f.name = name;
    f.kind = FeatureKind::Command;
    f.category = category;
    return Add(std::move(f));
}

// The length is the size of the register in bytes and is published as such in the XML.
Feature& CameraDescription::AddString(const std::string& category, const std::string& name, FeatureAccess access,
    uint32_t length, const std::string& init)
{
    Feature f;
    f.name = name;
    f.kind = FeatureKind::String;
    f.access = access;
    f.category = category;
    f.length = length;
    f.initString = init;
    return Add(std::move(f));
}

// Registers the features of fixed registers and the standard features, then sets the rate table of
// the family. Reads family_ and geometry_, so both must be set first.
void CameraDescription::AddStandard()
{
    // The bootstrap flag tells Add to keep the given address instead of allocating one.
    auto bootString = [&](const std::string& name, uint32_t address, uint32_t length, FeatureAccess access) {
        Feature f;
        f.name = name;
        f.kind = FeatureKind::String;
        f.access = access;
        f.category = "DeviceControl";
        f.address = address;
        f.length = length;
        f.bootstrap = true;
        Add(std::move(f));
    };
    bootString("DeviceVendorName", reg::VendorName, 32, FeatureAccess::ReadOnly);
    bootString("DeviceModelName", reg::ModelName, 32, FeatureAccess::ReadOnly);
    bootString("DeviceManufacturerInfo", reg::ManufacturerInfo, 48, FeatureAccess::ReadOnly);
    bootString("DeviceVersion", reg::DeviceVersion, 32, FeatureAccess::ReadOnly);
    bootString("DeviceID", reg::SerialNumber, 16, FeatureAccess::ReadOnly);
    // The camera's user-defined name; the feature name ends in a blank.
    bootString("GevDeviceUserID ", reg::UserName, 16, FeatureAccess::ReadWrite);

    auto bootInt = [&](const std::string& name, uint32_t address, uint32_t length) {
        Feature f;
        f.name = name;
        f.kind = FeatureKind::Integer;
        f.access = FeatureAccess::ReadOnly;
        f.category = "TransportLayerControl";
        f.address = address;
        f.length = length;
        f.bootstrap = true;
        Add(std::move(f));
    };
    bootInt("GevCurrentIPAddress", reg::CurrentIp, 4);
    // The 8 bytes start at the high word, so one read covers the high and the low part of the
    // address.
    bootInt("GevMACAddress", reg::MacHigh, 8);

    // Hand-written in the XML (fixed registers of the fake camera, converters, swiss knife, masked
    // registers). Width, Height and PixelFormat (and IRFormat) reach their registers through
    // converters that clamp a width or height to the camera's range and refuse a value it does not
    // list, so that a client's write never sizes a frame beyond the camera. Each of them, and
    // PayloadSize, also has a 64-bit register of ours with a value the camera reports instead (bit 32
    // set: the low 32 bits are reported), for tests that need a camera reporting what it cannot send.
    for (const char* name :
        {"Width", "Height", "PixelFormat", "AcquisitionMode", "AcquisitionStart", "AcquisitionStop", "PayloadSize",
            "GevSCPSPacketSize", "GevSCPSFireTestPacket", "GevSCPHostPort", "GevSCDA", "GevHeartbeatTimeout"}) {
        Feature f;
        f.name = name;
        // This flag has two effects: Add does not allocate a register, and the feature loop of
        // GenerateXml skips the entry.
        f.standardXml = true;
        f.category = "Standard";
        if (f.name == "Width" || f.name == "Height") {
            f.address = f.name == "Width" ? reg::Width : reg::Height;
            f.kind = FeatureKind::Integer;
            f.hasRange = true;
            f.min = 1;
            // The largest frame of the family is the upper limit, and GuardedRegister builds its
            // clamp from it. On family 0 a client that writes a width of 640 gets 320.
            f.max = f.name == "Width" ? geometry_.width : geometry_.height;
            f.reportedAddress = Allocate(8);
        } else if (f.name == "PixelFormat") {
            f.address = reg::PixelFormat;
            f.kind = FeatureKind::Enumeration;
            // This list serves three purposes: the entries in the XML, the values the converter
            // lets through, and the answer of OffersPixelFormat. Mono14 appears on family 2 alone.
            f.entries = {{"Mono8", kMono8}};
            if (family_ == 2)
                f.entries.push_back({"Mono14", kMono14});
            f.entries.push_back({"Mono16", kMono16});
            f.reportedAddress = Allocate(8);
        } else if (f.name == "AcquisitionMode") {
            f.address = reg::AcquisitionMode;
            f.kind = FeatureKind::Enumeration;
        } else if (f.name == "AcquisitionStart" || f.name == "AcquisitionStop") {
            // Start and stop keep address 0 here; in the XML both point at the one acquisition
            // command register.
            f.kind = FeatureKind::Command;
        } else if (f.name == "PayloadSize") {
            f.access = FeatureAccess::ReadOnly;
            f.reportedAddress = Allocate(8);
        }
        Add(std::move(f));
    }
    AddInteger("TransportLayerControl", "TLParamsLocked", FeatureAccess::ReadWrite, 0, 0, 1);

    // Maps the value of the rate feature to frames per second. The keys are feature values, not
    // positions, and may have gaps: family 1 has no 3. The default must be one of the keys.
    if (family_ == 2) {
        rateFeature_ = "SensorVideoStandard";
        rates_ = {{0, 30.0}, {4, 60.0}};
        defaultRateValue_ = 0;
    } else {
        rateFeature_ = "IRFrameRate";
        if (family_ == 0) {
            rates_ = {{0, 60.0}, {1, 30.0}, {2, 15.0}, {3, 9.0}, {4, 7.5}, {5, 3.75}};
            defaultRateValue_ = 0;
        } else if (family_ == 1) {
            rates_ = {{0, 50.0}, {1, 25.0}, {2, 12.5}, {4, 6.25}, {5, 3.125}};
            defaultRateValue_ = 0;
        } else {
            rates_ = {{1, 30.0}, {6, 120.0}, {7, 240.0}};
            defaultRateValue_ = 1;
        }
    }
}

// Gives 0.0 for a value the family does not list, so check for that before dividing by the result.
// On family 1, value 4 gives 6.25 and value 3 gives 0.0.
double CameraDescription::RateForValue(int64_t value) const
{
    auto it = rates_.find(value);
    return it == rates_.end() ? 0.0 : it->second;
}

// Used by families 0, 1 and 3. Builds the frame rate entries from rates_, so the names and values
// a client sees cannot drift from what RateForValue returns.
void CameraDescription::AddRadiometryGainOffset()
{
    const std::string cat = "Radiometry";
    const auto rw = FeatureAccess::ReadWrite;
    const auto ro = FeatureAccess::ReadOnly;
    std::vector<EnumEntry> rateEntries;
    for (const auto& [value, hz] : rates_) {
        char name[32];
        // %g drops trailing zeros, and the loop below replaces the dot, which an identifier cannot
        // contain: 30.0 becomes "Hz30" and 3.125 becomes "Hz3_125".
        std::snprintf(name, sizeof name, "Hz%g", hz);
        std::string n = name;
        for (auto& c : n)
            if (c == '.')
                c = '_';
        rateEntries.push_back({n, value});
    }
    // This also creates the AcquisitionControl category, without which GenerateXml throws.
    AddEnum("AcquisitionControl", "IRFrameRate", rw, rateEntries, defaultRateValue_);
    // A nonzero reportedAddress makes GenerateXml put the feature behind a converter, so on family
    // 3 a write of anything but 0 keeps the old value. Allocate does not touch features_, so the
    // reference from AddEnum stays good.
    if (family_ == 3)
        AddEnum("ImageFormatControl", "IRFormat", rw, {{"Radiometric", 0}}, 0).reportedAddress = Allocate(8);
    else
        AddEnum("ImageFormatControl", "IRFormat", rw,
            {{"Radiometric", 0}, {"TemperatureLinear100mK", 1}, {"TemperatureLinear10mK", 2}}, 0)
            .reportedAddress = Allocate(8);
    if (family_ == 1)
        AddEnum("ImageFormatControl", "IRWindowing", rw, {{"Off", 0}, {"Half", 1}, {"Quarter", 2}}, 0);
    if (family_ == 3)
        AddInteger("ImageFormatControl", "FlipValue", rw, 0, 0, 1);

    AddFloat(cat, "ObjectEmissivity", rw, 1.0, 0.001, 1.0);
    AddFloat(cat, "ObjectDistance", rw, 2.0, 0.0, 10000.0);
    AddFloat(cat, "AtmosphericTemperature", rw, 293.15, 0.0, 5273.15);
    AddFloat(cat, "ReflectedTemperature", rw, 293.15, 0.0, 5273.15);
    AddFloat(cat, "ExtOpticsTemperature", rw, 293.15, 0.0, 5273.15);
    AddFloat(cat, "ExtOpticsTransmission", rw, 1.0, 0.001, 1.0);
    // A fraction from 0 to 1, not a percentage.
    AddFloat(cat, "RelativeHumidity", rw, 0.5, 0.0, 1.0);

    // The read-only constants start with those of case 0, in line with the starting value 0 of
    // "CurrentCase".
    const auto& c0 = kCases[0];
    AddFloat(cat, "R", ro, c0.R, 0.0, 1e9);
    AddFloat(cat, "B", ro, c0.B, 0.0, 1e6);
    AddFloat(cat, "F", ro, c0.F, 0.0, 1e3);
    // Marked signed, so that GenerateXml writes a signed register and negative values read back
    // correctly.
    AddInteger(cat, "J0", ro, c0.J0, -2147483647, 2147483647, true);
    AddFloat(cat, "J1", ro, c0.J1, 0.0, 1e6);
    AddFloat(cat, "X", ro, 1.9, -10.0, 10.0);
    AddFloat(cat, "alpha1", ro, 0.006569, -1.0, 1.0);
    AddFloat(cat, "alpha2", ro, 0.01262, -1.0, 1.0);
    AddFloat(cat, "beta1", ro, -0.002276, -1.0, 1.0);
    AddFloat(cat, "beta2", ro, -0.00667, -1.0, 1.0);
}

// The family 2 counterpart of AddRadiometryGainOffset. The variant decides whether two of the
// features exist at all, so look these up with Find and expect null.
void CameraDescription::AddRadiometryOffset(const FamilyTwoVariant& variant)
{
    const std::string cat = "Radiometry";
    const auto rw = FeatureAccess::ReadWrite;
    const auto ro = FeatureAccess::ReadOnly;
    AddEnum("AcquisitionControl", "SensorFrameRate", ro, {{"Rate30Hz", 0}, {"Rate60Hz", 4}}, 4);
    // The values 0 and 4 must stay equal to the keys of rates_ for family 2, since this is the
    // feature named in rateFeature_.
    AddEnum("AcquisitionControl", "SensorVideoStandard", rw, {{"Hz30", 0}, {"Hz60", 4}}, defaultRateValue_);
    AddEnum("ImageFormatControl", "IRFormat", rw,
        {{"Radiometric", 0}, {"TemperatureLinear100mK", 1}, {"TemperatureLinear10mK", 2}}, 0)
        .reportedAddress = Allocate(8);
    if (variant.temperatureLinearMode)
        AddEnum("ImageFormatControl", "TemperatureLinearMode", rw, {{"Off", 0}, {"On", 1}}, 0);
    AddEnum("ImageFormatControl", "TemperatureLinearResolution", rw, {{"Low", 0}, {"High", 1}}, 1);
    AddEnum("ImageFormatControl", "DigitalOutput", rw,
        {{"Analog", 0}, {"Digital8", 1}, {"Digital16", 2}, {"Digital14", 3}}, 0);
    AddEnum("ImageFormatControl", "CMOSBitDepth", rw, {{"Bits14", 0}, {"Bits8", 1}}, 1);
    AddEnum("SensorControl", "SensorGainMode", rw, {{"LowGainMode", 1}, {"HighGainMode", 2}}, kHighGain.value);
    // Bit 1: the sensor offers a low-gain mode.
    AddInteger("SensorControl", "CameraOptions", ro, 0x2, 0, 0xFFFF);

    AddFloat(cat, "ObjectEmissivity", rw, 1.0, 0.001, 1.0);
    AddFloat(cat, "ReflectedTemperature", rw, 293.15, 0.0, 5273.15);
    AddFloat(cat, "AtmosphericTemperature", rw, 293.15, 0.0, 5273.15);
    AddFloat(cat, "WindowTemperature", rw, 293.15, 0.0, 5273.15);
    AddFloat(cat, "WindowTransmission", rw, 1.0, 0.001, 1.0);
    AddFloat(cat, "AtmosphericTransmission", rw, 1.0, 0.001, 1.0); // set to the model's value at start

    // An integer feature here but a float in the other families, so code shared between families
    // has to go by the feature's kind.
    AddInteger(cat, "R", ro, kHighGain.R, 0, 2147483647, true);
    AddFloat(cat, "B", ro, kHighGain.B, 0.0, 1e6);
    AddFloat(cat, "F", ro, kHighGain.F, 0.0, 1e3);
    // Leaving this feature out does not affect "OInt" below, which is added either way with the
    // same starting value.
    if (variant.offset)
        AddFloat(cat, "O", ro, kHighGain.offset, -1e6, 1e6);
    AddInteger(cat, "OInt", rw, kHighGain.offset, -1000000, 1000000, true);
}

// Offers the calibration cases through a selector: the client writes "QueryCase" and then reads
// the limits and the flag of that case.
void CameraDescription::AddCases()
{
    const std::string cat = "CalibrationCases";
    AddInteger(cat, "NumCases", FeatureAccess::ReadOnly, int64_t(kCases.size()), 0, 64);
    // The last valid index is the count less one, so kCases must hold at least one case.
    AddInteger(cat, "QueryCase", FeatureAccess::ReadWrite, 0, 0, int64_t(kCases.size()) - 1);
    // Indexed by "QueryCase": each case has its own limits and flag, so a read right after the
    // selector write already reports the queried case.
    Feature limit;
    limit.kind = FeatureKind::Float;
    limit.access = FeatureAccess::ReadOnly;
    limit.category = cat;
    limit.length = 8;
    limit.indexedBy = "QueryCase";
    // Must equal the number of values "QueryCase" can take. With 8 bytes per element, the limit of
    // case 2 lies 16 bytes after that of case 0.
    limit.indexCount = uint32_t(kCases.size());
    limit.name = "QueryCaseLowLimit";
    Add(limit);
    // The same object can be added again under a new name, because Add worked on a copy: the
    // address here is still 0 and the second feature gets its own block.
    limit.name = "QueryCaseHighLimit";
    Add(limit);
    Feature enabled;
    enabled.name = "QueryCaseEnabled";
    enabled.kind = FeatureKind::Boolean;
    enabled.access = FeatureAccess::ReadOnly;
    enabled.category = cat;
    enabled.indexedBy = "QueryCase";
    enabled.indexCount = uint32_t(kCases.size());
    Add(enabled);
    AddInteger(cat, "CurrentCase", FeatureAccess::ReadWrite, 0, 0, int64_t(kCases.size()) - 1);
}

// With selector ports, the state and configuration of four lines are reached through
// "CurrentPort"; without them there is a single output flag.
void CameraDescription::AddIo(bool selectorPorts)
{
    const std::string cat = "DigitalIO";
    if (selectorPorts) {
        AddInteger(cat, "CurrentPort", FeatureAccess::ReadWrite, 0, 0, 3);
        Feature state;
        state.name = "CurrentIOState";
        state.kind = FeatureKind::Enumeration;
        state.category = cat;
        state.entries = {{"Low", 0}, {"High", 1}};
        state.indexedBy = "CurrentPort";
        // Matches the range 0 to 3 of "CurrentPort". A wider selector would index past the end of
        // this block, so change both together.
        state.indexCount = 4;
        Add(state);
        Feature config;
        config.name = "CurrentIOConfig";
        config.kind = FeatureKind::Enumeration;
        config.category = cat;
        config.entries = {{"GeneralPurpose", 0}, {"Inverted", 1}, {"Disabled", 2}};
        config.indexedBy = "CurrentPort";
        config.indexCount = 4;
        config.initInteger = 2;
        Add(config);
    } else {
        AddBool(cat, "UserOutputValue", FeatureAccess::ReadWrite, false);
    }
}

void CameraDescription::AddFocus()
{
    const std::string cat = "LensControl";
    AddCommand(cat, "AutoFocus");
    AddInteger(cat, "FocusSpeed", FeatureAccess::ReadWrite, 0, 0, 100);
    AddEnum(cat, "FocusDirection", FeatureAccess::ReadWrite, {{"Stop", 0}, {"Far", 1}, {"Near", 2}}, 0);
    // Starts in the middle of its range.
    AddInteger(cat, "FocusPosition", FeatureAccess::ReadOnly, 2000, 0, 4000);
}

// Added for every family, with one command and three values that clients can read but not write.
void CameraDescription::AddCameraState()
{
    AddCommand("SensorControl", "NUCAction");
    AddInteger("SensorControl", "NUCCount", FeatureAccess::ReadOnly, 0, 0, 2147483647);
    AddFloat("SensorControl", "SensorTemperature", FeatureAccess::ReadOnly, 35.0, -100.0, 200.0);
    AddFloat("SensorControl", "HousingTemperature", FeatureAccess::ReadOnly, 40.0, -100.0, 200.0);
}

// Four variables and three operators, so that an operator stands between each two neighbours. The
// loops number the names from 0, giving "PLC_Q7_Variable0" to "PLC_Q7_Variable3".
void CameraDescription::AddPlcFamily2()
{
    const std::string cat = "PLC";
    const auto rw = FeatureAccess::ReadWrite;
    std::vector<EnumEntry> variables = {{"Zero", 0}, {"PLC_I0", 1}, {"PLC_I1", 2}, {"PLC_I2", 3}, {"PLC_I3", 4}};
    std::vector<EnumEntry> operators = {{"Or", 0}, {"And", 1}, {"Xor", 2}};
    for (int i = 0; i < 4; ++i)
        AddEnum(cat, "PLC_Q7_Variable" + std::to_string(i), rw, variables, 0);
    for (int i = 0; i < 3; ++i)
        AddEnum(cat, "PLC_Q7_Operator" + std::to_string(i), rw, operators, 0);
    AddInteger(cat, "LineDebounceFactor", rw, 0, 0, 65535);
    AddEnum("EventControl", "EventSelector", rw, {{"PLC_Interrupt_FIFO0_Q7", 0}, {"PLC_Interrupt_FIFO1_Q7", 1}}, 0);
    AddEnum("EventControl", "EventNotification", rw, {{"Off", 0}, {"GigEVisionEvent", 1}}, 0);
    // Counts the events of input 1 once the logic and the event are programmed; or, sent with each
    // event, the interrupt mask of output Q7 (bit 7), the same every time.
    Feature& mask =
        AddInteger("EventControl", "PLC_Interrupt_FIFO0_IRQ_mask", FeatureAccess::ReadOnly, 0, 0, 2147483647);
    // With event ports, the value is read from the event's own data, and address 16 is then an
    // offset into that data. AddInteger has already taken a register by now, so the features added
    // later have the same addresses in both modes.
    if (eventPorts_) {
        triggerEvent_ = {0x9010, "PLC_Interrupt_FIFO0_Q7"};
        mask.eventId = triggerEvent_.id;
        mask.address = 16;
    }
}

// Follows the same pattern as AddPlcFamily2 with other names, another event number and an equation
// text in place of separate variables and operators.
void CameraDescription::AddPlcFamily3()
{
    const std::string cat = "PLC";
    const auto rw = FeatureAccess::ReadWrite;
    AddEnum("EventControl", "EventSelector", rw, {{"PlcEventQueue0", 0}, {"PlcEventQueue1", 1}}, 0);
    AddEnum("EventControl", "EventNotification", rw, {{"Off", 0}, {"On", 1}}, 0);
    AddEnum(cat, "LineSelector", rw, {{"GpioIn1", 0}, {"GpioIn2", 1}, {"GpioOut1", 2}, {"GpioOut2", 3}}, 0);
    AddInteger(cat, "LineDebounceFactor", rw, 0, 0, 65535);
    AddString(cat, "PlcEquation2", rw, 64, "");
    AddCommand(cat, "PlcEquationApply");
    // Bits 2 and 3 flag the input of the latest event; in a register the bits from 8 up count the
    // events, in an event's data they are 0 (the same value for every event of one input).
    Feature& inputs = AddInteger("EventControl", "PlcEventQueueLutInputs", FeatureAccess::ReadOnly, 0, 0, 2147483647);
    // As in family 2, this changes the feature after it was added, so it must happen before
    // another Add can move the element.
    if (eventPorts_) {
        triggerEvent_ = {0x9020, "PlcEventQueue0"};
        inputs.eventId = triggerEvent_.id;
        inputs.address = 16;
    }
}

// Relies on AddStandard having registered "PixelFormat", as it does for every family; the result
// of Find is not tested here.
bool CameraDescription::OffersPixelFormat(uint32_t value) const
{
    for (const EnumEntry& e : Find("PixelFormat")->entries)
        if (uint32_t(e.value) == value)
            return true;
    return false;
}

// Needs the exact name, including the trailing blank of "GevDeviceUserID ". Returns null for an
// unknown name, otherwise a pointer into features_ that a later Add could make invalid.
const Feature* CameraDescription::Find(const std::string& name) const
{
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &features_[it->second];
}

// Writes the document in one pass: the category tree, the hand-written standard features, a node
// for each remaining feature and finally the ports. It changes nothing in the object. Nodes refer
// to each other by name, so a renamed node must be renamed wherever it is used.
std::string CameraDescription::GenerateXml() const
{
    std::ostringstream x;
    const std::string model = Escape(identity_.model);
    x << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      << "<RegisterDescription ModelName=\"" << model << "\" VendorName=\"" << Escape(identity_.vendor)
      << "\" StandardNameSpace=\"None\" SchemaMajorVersion=\"1\" SchemaMinorVersion=\"0\""
         " SchemaSubMinorVersion=\"1\" MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\""
         " ToolTip=\"Simulated thermal camera\" ProductGuid=\"0\" VersionGuid=\"0\""
         " xmlns=\"http://www.genicam.org/GenApi/Version_1_0\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
         " xsi:schemaLocation=\"http://www.genicam.org/GenApi/Version_1_0 GenApiSchema.xsd\">\n";

    x << "<Category Name=\"Root\" NameSpace=\"Standard\">\n";
    // "Standard" is just an internal marker and gets no node. ImageFormatControl is named once,
    // after the loop, because its node is written separately with the three standard features in
    // it.
    for (const auto& c : categories_)
        if (c != "Standard" && c != "ImageFormatControl")
            x << "  <pFeature>" << c << "</pFeature>\n";
    x << "  <pFeature>ImageFormatControl</pFeature>\n"
      << "</Category>\n";
    // Categories; the standard features join the categories named below.
    for (const auto& c : categories_) {
        if (c == "Standard" || c == "ImageFormatControl")
            continue;
        x << "<Category Name=\"" << c << "\" NameSpace=\"Custom\">\n";
        for (const auto& f : features_)
            if (f.category == c)
                x << "  <pFeature>" << Escape(f.name) << "</pFeature>\n";
        if (c == "AcquisitionControl")
            x << "  <pFeature>AcquisitionMode</pFeature>\n  <pFeature>AcquisitionStart</pFeature>\n"
                 "  <pFeature>AcquisitionStop</pFeature>\n";
        if (c == "TransportLayerControl")
            x << "  <pFeature>PayloadSize</pFeature>\n  <pFeature>GevSCPSPacketSize</pFeature>\n"
                 "  <pFeature>GevSCPSFireTestPacket</pFeature>\n  <pFeature>GevSCPHostPort</pFeature>\n"
                 "  <pFeature>GevSCDA</pFeature>\n  <pFeature>GevHeartbeatTimeout</pFeature>\n";
        x << "</Category>\n";
    }
    x << "<Category Name=\"ImageFormatControl\" NameSpace=\"Standard\">\n"
      << "  <pFeature>Width</pFeature>\n  <pFeature>Height</pFeature>\n  <pFeature>PixelFormat</pFeature>\n";
    for (const auto& f : features_)
        if (f.category == "ImageFormatControl")
            x << "  <pFeature>" << Escape(f.name) << "</pFeature>\n";
    x << "</Category>\n";
    // The acquisition mode, start and stop features are listed in that category alone, so without
    // it their nodes would exist but no category would lead to them.
    if (std::find(categories_.begin(), categories_.end(), "AcquisitionControl") == categories_.end())
        throw std::logic_error("no acquisition control category");

    // Unlike IntReg above, this escapes the name itself and supports signed and indexed registers.
    // The address a client uses is the base plus the index times the stride.
    auto intReg = [&](const std::string& name, uint32_t address, uint32_t length, FeatureAccess access, bool isSigned,
                      const std::string& indexedBy, uint32_t stride) {
        x << "<IntReg Name=\"" << Escape(name) << "\" NameSpace=\"Custom\">\n"
          << "  <Address>" << Hex(address) << "</Address>\n";
        // An empty selector name means a plain register, and the stride is then ignored.
        if (!indexedBy.empty())
            x << "  <pIndex Offset=\"" << stride << "\">" << indexedBy << "</pIndex>\n";
        x << "  <Length>" << length << "</Length>\n  <AccessMode>" << AccessText(access) << "</AccessMode>\n"
          << "  <pPort>Device</pPort>\n  <Sign>" << (isSigned ? "Signed" : "Unsigned") << "</Sign>\n"
          << "  <Endianess>BigEndian</Endianess>\n</IntReg>\n";
    };

    // Standard features on the fake camera's own registers; the reported values on ours.
    for (const char* name : {"Width", "Height"}) {
        const Feature& f = *Find(name);
        // The limits tell clients what is allowed, and the converter enforces the same limits on a
        // write that ignores them.
        x << "<Integer Name=\"" << name << "\" NameSpace=\"Standard\">\n  <pValue>" << name
          << "Converter</pValue>\n  <Min>" << int64_t(f.min) << "</Min>\n  <Max>" << int64_t(f.max)
          << "</Max>\n  <Inc>1</Inc>\n</Integer>\n";
        GuardedRegister(x, f, std::string(name) + "Reg");
    }
    const Feature& format = *Find("PixelFormat");
    x << "<Enumeration Name=\"PixelFormat\" NameSpace=\"Standard\">\n";
    for (const EnumEntry& e : format.entries)
        x << "  <EnumEntry Name=\"" << e.name << "\" NameSpace=\"Standard\"><Value>" << e.value
          << "</Value></EnumEntry>\n";
    x << "  <pValue>PixelFormatConverter</pValue>\n</Enumeration>\n";
    GuardedRegister(x, format, "PixelFormatReg");
    // Spelled out by hand because the table entry for this feature has no entries.
    x << "<Enumeration Name=\"AcquisitionMode\" NameSpace=\"Standard\">\n"
         "  <EnumEntry Name=\"Continuous\" NameSpace=\"Standard\"><Value>1</Value></EnumEntry>\n"
         "  <EnumEntry Name=\"SingleFrame\" NameSpace=\"Standard\"><Value>2</Value></EnumEntry>\n"
         "  <EnumEntry Name=\"MultiFrame\" NameSpace=\"Standard\"><Value>3</Value></EnumEntry>\n"
         "  <pValue>AcquisitionModeReg</pValue>\n</Enumeration>\n";
    intReg("AcquisitionModeReg", reg::AcquisitionMode, 4, FeatureAccess::ReadWrite, false, "", 0);
    // Both commands share one register: writing 1 starts and writing 0 stops.
    x << "<Command Name=\"AcquisitionStart\" NameSpace=\"Standard\">\n  <pValue>AcquisitionCommandReg</pValue>\n"
         "  <CommandValue>1</CommandValue>\n</Command>\n"
         "<Command Name=\"AcquisitionStop\" NameSpace=\"Standard\">\n  <pValue>AcquisitionCommandReg</pValue>\n"
         "  <CommandValue>0</CommandValue>\n</Command>\n";
    intReg("AcquisitionCommandReg", reg::AcquisitionCommand, 4, FeatureAccess::ReadWrite, false, "", 0);
    // Bits 16 to 23 of a pixel format code hold the bits per pixel. With 16 there, 640 by 512
    // gives 655360 bytes. Width and Height are read through their features, so a reported width
    // changes the result too, unless a reported payload size replaces it altogether.
    x << "<IntSwissKnife Name=\"PayloadSize\" NameSpace=\"Standard\">\n"
         "  <pVariable Name=\"WIDTH\">Width</pVariable>\n  <pVariable Name=\"HEIGHT\">Height</pVariable>\n"
         "  <pVariable Name=\"PIXELFORMAT\">PixelFormat</pVariable>\n"
         "  <pVariable Name=\"SHOWN\">PayloadSizeReportedReg</pVariable>\n"
      << "  <Formula>" << kReportedOr
      << "WIDTH * HEIGHT * ((PIXELFORMAT&gt;&gt;16)&amp;0xFF) / 8</Formula>\n"
         "</IntSwissKnife>\n";
    intReg("PayloadSizeReportedReg", Find("PayloadSize")->reportedAddress, 8, FeatureAccess::ReadOnly, false, "", 0);
    // Stream channel 0 registers of the bootstrap area.
    x << "<Integer Name=\"GevSCPSPacketSize\" NameSpace=\"Standard\">\n  <pValue>GevSCPSPacketSizeReg</pValue>\n"
         "  <Min>576</Min>\n  <Max>9000</Max>\n  <Inc>4</Inc>\n</Integer>\n"
         "<MaskedIntReg Name=\"GevSCPSPacketSizeReg\" NameSpace=\"Custom\">\n  <Address>0xd04</Address>\n"
         "  <Length>4</Length>\n  <AccessMode>RW</AccessMode>\n  <pPort>Device</pPort>\n  <LSB>31</LSB>\n"
         "  <MSB>16</MSB>\n  <Sign>Unsigned</Sign>\n  <Endianess>BigEndian</Endianess>\n</MaskedIntReg>\n"
         "<Boolean Name=\"GevSCPSFireTestPacket\" NameSpace=\"Standard\">\n"
         "  <pValue>GevSCPSFireTestPacketReg</pValue>\n  <OnValue>1</OnValue>\n  <OffValue>0</OffValue>\n"
         "</Boolean>\n"
         "<MaskedIntReg Name=\"GevSCPSFireTestPacketReg\" NameSpace=\"Custom\">\n  <Address>0xd04</Address>\n"
         "  <Length>4</Length>\n  <AccessMode>RW</AccessMode>\n  <pPort>Device</pPort>\n  <Bit>0</Bit>\n"
         "  <Sign>Unsigned</Sign>\n  <Endianess>BigEndian</Endianess>\n</MaskedIntReg>\n"
         "<Integer Name=\"GevSCPHostPort\" NameSpace=\"Standard\">\n  <pValue>GevSCPHostPortReg</pValue>\n"
         "  <Min>0</Min>\n  <Max>65535</Max>\n</Integer>\n"
         "<MaskedIntReg Name=\"GevSCPHostPortReg\" NameSpace=\"Custom\">\n  <Address>0xd00</Address>\n"
         "  <Length>4</Length>\n  <AccessMode>RW</AccessMode>\n  <pPort>Device</pPort>\n  <LSB>31</LSB>\n"
         "  <MSB>16</MSB>\n  <Sign>Unsigned</Sign>\n  <Endianess>BigEndian</Endianess>\n</MaskedIntReg>\n"
         "<Integer Name=\"GevSCDA\" NameSpace=\"Standard\">\n  <pValue>GevSCDAReg</pValue>\n</Integer>\n";
    // The address fills the whole 32-bit register, so no masked register is needed as for the port
    // and packet size above.
    intReg("GevSCDAReg", 0xd18, 4, FeatureAccess::ReadWrite, false, "", 0);
    x << "<Integer Name=\"GevHeartbeatTimeout\" NameSpace=\"Standard\">\n"
         "  <pValue>GevHeartbeatTimeoutReg</pValue>\n  <Min>500</Min>\n  <Max>600000</Max>\n</Integer>\n";
    intReg("GevHeartbeatTimeoutReg", 0x938, 4, FeatureAccess::ReadWrite, false, "", 0);

    for (const auto& f : features_) {
        // These nodes were written by hand above; writing them again would give two nodes of one
        // name.
        if (f.standardXml)
            continue;
        const std::string name = Escape(f.name);
        // Cuts one trailing blank so that no blank ends up inside a register name. The name must
        // not be empty, since back() is called on it.
        const std::string regName = name.back() == ' ' ? name.substr(0, name.size() - 1) + "Reg" : name + "Reg";
        switch (f.kind) {
        // The register node is itself the feature, so unlike the other kinds there is no second
        // node.
        case FeatureKind::String:
            x << "<StringReg Name=\"" << name << "\" NameSpace=\"Custom\">\n  <Address>" << Hex(f.address)
              << "</Address>\n  <Length>" << f.length << "</Length>\n  <AccessMode>" << AccessText(f.access)
              << "</AccessMode>\n  <pPort>Device</pPort>\n</StringReg>\n";
            break;
        case FeatureKind::Integer:
            x << "<Integer Name=\"" << name << "\" NameSpace=\"Custom\">\n  <pValue>" << regName << "</pValue>\n";
            if (f.hasRange)
                x << "  <Min>" << int64_t(f.min) << "</Min>\n  <Max>" << int64_t(f.max) << "</Max>\n";
            x << "</Integer>\n";
            // An event feature is read through the port of its event instead of the device port:
            // event 0x9010 uses "EventPort9010", which must match the port name written at the
            // end.
            if (f.eventId != 0)
                x << "<IntReg Name=\"" << regName << "\" NameSpace=\"Custom\">\n  <Address>" << Hex(f.address)
                  << "</Address>\n  <Length>" << f.length << "</Length>\n  <AccessMode>RO</AccessMode>\n"
                  << "  <pPort>EventPort" << Hex(f.eventId).substr(2) << "</pPort>\n  <Sign>Unsigned</Sign>\n"
                  << "  <Endianess>BigEndian</Endianess>\n</IntReg>\n";
            else
                intReg(regName, f.address, f.length, f.access, f.isSigned, f.indexedBy, f.length);
            break;
        case FeatureKind::Float:
            x << "<Float Name=\"" << name << "\" NameSpace=\"Custom\">\n  <pValue>" << regName << "</pValue>\n";
            if (f.hasRange)
                x << "  <Min>" << Num(f.min) << "</Min>\n  <Max>" << Num(f.max) << "</Max>\n";
            x << "</Float>\n"
              << "<FloatReg Name=\"" << regName << "\" NameSpace=\"Custom\">\n  <Address>" << Hex(f.address)
              << "</Address>\n";
            // The stride is the length of one element, which is how Add sized the block.
            if (!f.indexedBy.empty())
                x << "  <pIndex Offset=\"" << f.length << "\">" << f.indexedBy << "</pIndex>\n";
            x << "  <Length>" << f.length << "</Length>\n  <AccessMode>" << AccessText(f.access)
              << "</AccessMode>\n  <pPort>Device</pPort>\n  <Endianess>BigEndian</Endianess>\n</FloatReg>\n";
            break;
        case FeatureKind::Enumeration:
            x << "<Enumeration Name=\"" << name << "\" NameSpace=\"Custom\">\n";
            for (const auto& e : f.entries)
                x << "  <EnumEntry Name=\"" << Escape(e.name) << "\" NameSpace=\"Custom\"><Value>" << e.value
                  << "</Value></EnumEntry>\n";
            // GuardedRegister also writes the feature's own register, so the case must end here,
            // or that register would appear twice.
            if (f.reportedAddress != 0) {
                x << "  <pValue>" << name << "Converter</pValue>\n</Enumeration>\n";
                GuardedRegister(x, f, regName);
                break;
            }
            x << "  <pValue>" << regName << "</pValue>\n</Enumeration>\n";
            // Enumerations are always written as unsigned 4-byte registers, 4 bytes apart when
            // indexed, so port 3 is read 12 bytes after port 0.
            intReg(regName, f.address, 4, f.access, false, f.indexedBy, 4);
            break;
        case FeatureKind::Boolean:
            x << "<Boolean Name=\"" << name << "\" NameSpace=\"Custom\">\n  <pValue>" << regName
              << "</pValue>\n  <OnValue>1</OnValue>\n  <OffValue>0</OffValue>\n</Boolean>\n";
            intReg(regName, f.address, 4, f.access, false, f.indexedBy, 4);
            break;
        case FeatureKind::Command:
            x << "<Command Name=\"" << name << "\" NameSpace=\"Custom\">\n  <pValue>" << regName
              << "</pValue>\n  <CommandValue>1</CommandValue>\n</Command>\n";
            // Read-write whatever access the feature carries, since running a command means
            // writing 1 to its register.
            intReg(regName, f.address, 4, FeatureAccess::ReadWrite, false, "", 0);
            break;
        }
    }
    // Every register outside the event data names this port.
    x << "<Port Name=\"Device\" NameSpace=\"Standard\"/>\n";
    // The port of the trigger event: its features read the event's bytes, not registers.
    if (triggerEvent_.id != 0)
        x << "<Port Name=\"EventPort" << Hex(triggerEvent_.id).substr(2) << "\" NameSpace=\"Custom\">\n  <EventID>"
          << Hex(triggerEvent_.id).substr(2) << "</EventID>\n</Port>\n";
    x << "</RegisterDescription>\n";
    return x.str();
}

} // namespace camsim
