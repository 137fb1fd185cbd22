/*
 * Runs the connection functions against cameras held in memory and compares what they return and
 * what they write. A test fills a node map with features, calls the function under test and, where
 * writes matter, checks a log of them in exact order. The tests follow a connection:
 * identification and setup, contents of the window's controls, event programming, image format and
 * buffer size, then temperature ranges. The family-dependent parts are table tests in which -1 in
 * a feature column leaves that feature out of the map. Settings left by an earlier camera are
 * passed in on purpose, to show which values are kept and which are replaced.
 */
#include "connection/CameraConfiguration.h"
#include "connection/ImageFormat.h"
#include "kx/KxMemoryParameterArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace {

using connection::CameraSetup;
using connection::ListContent;
using connection::ListEntry;
using Entries = std::vector<std::pair<std::string, std::int64_t>>;
using Log = std::vector<std::string>;

// The format tests pair 0x01080001 with one byte per pixel and 0x01100007 with two, so these
// values must stay in step with the buffer sizes expected there.
const Entries kPixelFormats{{"Mono8", 0x01080001}, {"Mono14", 0x01100025}, {"Mono16", 0x01100007}};
// The index is the camera family: tests pick the text with kInfo[family] and expect identification
// to arrive at that same family, so the order matters.
const char* const kInfo[] = {"Sim QV31Z core", "Sim QL27 core", "Sim QNRZ core", "Sim QP9W core"};

// A camera's node map in memory that logs every write as "Name=value" in the order made.
class FakeCamera {
public:
    // The identity texts are present in every FakeCamera, even one without Standard(). That is why
    // a bare camera is still recognised by its manufacturer information.
    explicit FakeCamera(const std::string& manufacturerInfo)
    {
        map.AddString("DeviceVendorName", "Quorvis Sim");
        map.AddString("DeviceModelName", "Thermal 1");
        map.AddString("DeviceManufacturerInfo", manufacturerInfo);
        // The observer holds this, so the object has to stay where it was built; a copy or a move
        // would leave a map that logs into the old object. The expected logs contain only writes
        // made by the function under test, not values the test itself puts in with the Add and
        // Change calls.
        map.SetWriteObserver([this](const std::string& name) {
            std::string text;
            // The value is read back from the map as text, so an enumeration is logged by entry
            // name, as in "PixelFormat=Mono16", and not by number.
            EXPECT_TRUE(map.Get(KxString(name))->GetValueText(text).IsOK()) << name;
            log.push_back(name + "=" + text);
        });
    }
    // Geometry, format and identity features that every family has.
    FakeCamera& Standard()
    {
        // The starting size of 100 x 100 matches no size that a family writes, so an expected 320
        // or 640 can only come from the setup, and an expected 100 only from reading the camera.
        map.AddInteger("Width", 100, 1, 4096);
        map.AddInteger("Height", 100, 1, 4096);
        map.AddEnum("PixelFormat", kPixelFormats, 0x01080001);
        map.AddInteger("GevCurrentIPAddress", 0x7F000001, 0, 0xFFFFFFFF);
        map.AddInteger("GevMACAddress", 0x0250C2A0B1C2, 0, 0xFFFFFFFFFFFF);
        // The name is given with a trailing space, and IdentityTexts expects the text stored under
        // it back as the camera's name.
        map.AddString("GevDeviceUserID ", "Bench camera");
        return *this;
    }
    // Returns the camera itself so that calls can be chained. The value should be one of the
    // entries, because the log shows the matching entry's text.
    FakeCamera& Enum(const std::string& name, Entries entries, std::int64_t value)
    {
        map.AddEnum(name, entries, value);
        return *this;
    }
    FakeCamera& Integer(const std::string& name, std::int64_t value)
    {
        // The upper limit of 1048576 leaves room for the 65535 that event programming writes to
        // "LineDebounceFactor".
        map.AddInteger(name, value, 0, 1 << 20);
        return *this;
    }
    KxMemoryParameterArray map;
    Log log;
};

// Numbers the entries from 0, so Range(4) holds Value0 to Value3 and a write of 3 appears in the
// log as "Value3".
Entries Range(int n)
{
    Entries e;
    for (int i = 0; i < n; ++i)
        e.push_back({"Value" + std::to_string(i), i});
    return e;
}

// --- Identification and geometry -------------------------------------------------------------

struct GeometryCase {
    // Becomes the last part of the test's name, so it must be unique within its table and use only
    // letters, digits and underscores.
    const char* label;
    int family;
    int irWindowing; // family 1: "IRWindowing" value, -1 for none
    int flip;        // family 3: "FlipValue", -1 for none
    // The complete log in order; an extra, missing or swapped write fails the test.
    Log writes;
    // Filled by position: family, width, height, windowing, flip, low gain unavailable,
    // temperature-linear available. The last two are adjacent bools and easy to swap without any
    // complaint from the compiler.
    CameraSetup expected;
};

// GoogleTest finds this overload through the argument's type and prints the label in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const GeometryCase& c, std::ostream* os)
{
    *os << c.label;
}

class FamilyGeometry : public testing::TestWithParam<GeometryCase> { };

TEST_P(FamilyGeometry, WritesInOrderAndKeepsGeometry)
{
    const GeometryCase& c = GetParam();
    FakeCamera cam(kInfo[c.family]);
    cam.Standard();
    if (c.irWindowing >= 0)
        cam.Enum("IRWindowing", Range(3), c.irWindowing);
    if (c.flip >= 0)
        cam.Integer("FlipValue", c.flip);

    // What a previous family-3 connection with a flipped image and windowing left behind.
    CameraSetup previous{3, 1024, 770, 2, true, true, false};
    // Fields a family does not decide come through from the previous setup: windowing 2 survives
    // in families 0 and 3, and the low-gain flag survives in all the cases here. Flip is replaced,
    // so it is false afterwards unless "FlipValue" is 1.
    const auto id = connection::IdentifyAndConfigure(cam.map, previous);

    EXPECT_TRUE(id.recognised);
    EXPECT_EQ(id.vendorName, "Quorvis Sim");
    EXPECT_EQ(id.modelName, "Thermal 1");
    EXPECT_EQ(id.manufacturerInfo, kInfo[c.family]);
    EXPECT_EQ(cam.log, c.writes);
    EXPECT_EQ(id.setup, c.expected);
    // The camera ends in the geometry the window expects.
    std::int64_t height = 0;
    // For family1_half the camera receives height 483 and then 240, so both sides must be 240. The
    // ASSERT stops the test if the read fails, since comparing the initial 0 would only add a
    // misleading second failure.
    ASSERT_TRUE(cam.map.GetIntegerValue("Height", height).IsOK());
    EXPECT_EQ(height, id.setup.imageHeight);
}

// Family 1 is first set to full frame and then, if windowed, given its reduced height in a second
// write after the pixel format. The reduced heights are values of their own: half is 240, while
// 483 / 2 would give 241.
INSTANTIATE_TEST_SUITE_P(Families, FamilyGeometry,
    testing::Values(GeometryCase{"family0", 0, -1, -1, {"Width=320", "Height=246", "PixelFormat=Mono16"},
                        {0, 320, 246, 2, false, true, true}},
        GeometryCase{"family1_full", 1, 0, -1, {"Width=640", "Height=483", "PixelFormat=Mono16"},
            {1, 640, 483, 0, false, true, true}},
        GeometryCase{"family1_half", 1, 1, -1, {"Width=640", "Height=483", "PixelFormat=Mono16", "Height=240"},
            {1, 640, 240, 1, false, true, true}},
        GeometryCase{"family1_quarter", 1, 2, -1, {"Width=640", "Height=483", "PixelFormat=Mono16", "Height=120"},
            {1, 640, 120, 2, false, true, true}},
        // Without a windowing feature the camera stays at full frame, whatever was left over.
        GeometryCase{"family1_no_windowing", 1, -1, -1, {"Width=640", "Height=483", "PixelFormat=Mono16"},
            {1, 640, 483, 0, false, true, true}},
        GeometryCase{"family3_flipped", 3, -1, 1, {"Width=1024", "Height=770", "PixelFormat=Mono16"},
            {3, 1024, 770, 2, true, true, false}},
        GeometryCase{"family3_upright", 3, -1, 0, {"Width=1024", "Height=770", "PixelFormat=Mono16"},
            {3, 1024, 770, 2, false, true, false}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FamilyTwoSetUp, OrderOfWritesAroundTheConstants)
{
    FakeCamera cam(kInfo[2]);
    cam.Standard();
    // Family 2 takes its size from the camera, so 640 x 512 must turn up in the setup although the
    // log holds no write of "Width" or "Height".
    cam.map.ChangeInteger("Width", 640);
    cam.map.ChangeInteger("Height", 512);
    // The bit depth and the linear mode start at 1 and the digital output at 0, so each expected
    // entry (Value0, Value0, Value3) differs from the starting one. "CameraOptions" 2 has bit 1
    // set, which means low gain is available and its "unavailable" flag ends false.
    cam.Enum("DigitalOutput", Range(4), 0)
        .Enum("CMOSBitDepth", Range(2), 1)
        .Enum("TemperatureLinearMode", Range(2), 1)
        .Integer("CameraOptions", 2);

    // The callback puts a marker into the same log as the writes, which pins its place: after the
    // bit depth and before the temperature-linear mode is switched off.
    const auto id = connection::IdentifyAndConfigure(cam.map, CameraSetup{}, [&] { cam.log.push_back("<constants>"); });

    EXPECT_EQ(cam.log,
        (Log{"PixelFormat=Mono14", "DigitalOutput=Value3", "CMOSBitDepth=Value0", "<constants>",
            "TemperatureLinearMode=Value0"}));
    EXPECT_EQ(id.setup, (CameraSetup{2, 640, 512, 0, false, false, true}));
}

TEST(FamilyTwoSetUp, OptionalFeatures)
{
    // No temperature-linear mode, no low gain (bit 1 of the options clear), no bit depth; the size
    // is read from the camera.
    FakeCamera cam(kInfo[2]);
    cam.Standard();
    // 5 is binary 101, so bit 1 is clear and the low-gain flag must end true. The neighbouring
    // bits are set to catch a test of the wrong one.
    cam.Enum("DigitalOutput", Range(4), 0).Integer("CameraOptions", 5);
    CameraSetup previous;
    previous.temperatureLinearAvailable = true; // from an earlier family-0 camera
    auto id = connection::IdentifyAndConfigure(cam.map, previous);
    EXPECT_EQ(cam.log, (Log{"PixelFormat=Mono14", "DigitalOutput=Value3"}));
    // 100 x 100 is the size from Standard(). The temperature-linear flag was true in the previous
    // setup and must turn false, because this camera lacks the feature.
    EXPECT_EQ(id.setup, (CameraSetup{2, 100, 100, 0, false, true, false}));

    // Without "CameraOptions" the low-gain flag keeps its value; without "Width" and "Height" the
    // size does too.
    FakeCamera bare(kInfo[2]);
    previous.lowGainUnavailable = true;
    id = connection::IdentifyAndConfigure(bare.map, previous);
    EXPECT_TRUE(bare.log.empty());
    // 320 x 240 are the defaults of CameraSetup, which previous never changed. The log stays empty
    // since a feature that is absent is not written.
    EXPECT_EQ(id.setup, (CameraSetup{2, 320, 240, 0, false, true, false}));
}

TEST(Identification, UnknownOrUnreadableManufacturerChangesNothing)
{
    // The values differ from the defaults, so a setup that was reset instead of passed through
    // would fail the comparison.
    const CameraSetup previous{1, 640, 120, 2, false, true, true};
    FakeCamera unknown("Some other camera");
    unknown.Standard();
    auto id = connection::IdentifyAndConfigure(unknown.map, previous);
    EXPECT_FALSE(id.recognised);
    EXPECT_EQ(id.manufacturerInfo, "Some other camera");
    EXPECT_EQ(id.setup, previous);
    EXPECT_TRUE(unknown.log.empty());

    // No identity features at all: empty vendor and model, "N/A" as manufacturer information.
    KxMemoryParameterArray empty;
    id = connection::IdentifyAndConfigure(empty, previous);
    EXPECT_FALSE(id.recognised);
    EXPECT_EQ(id.vendorName, "");
    EXPECT_EQ(id.modelName, "");
    EXPECT_EQ(id.manufacturerInfo, "N/A");
    EXPECT_EQ(id.setup, previous);
}

TEST(Identification, FeatureOfAnotherKindIsSkipped)
{
    // "Width" as a float and "PixelFormat" as an integer: neither is written.
    FakeCamera cam(kInfo[0]);
    cam.map.AddFloat("Width", 1.0, 0.0, 5000.0);
    cam.Integer("PixelFormat", 0);
    cam.Integer("Height", 10);
    const auto id = connection::IdentifyAndConfigure(cam.map, CameraSetup{});
    EXPECT_EQ(cam.log, (Log{"Height=246"}));
    // The setup takes the family's width of 320 even though the camera's "Width" could not be
    // written; a skipped feature does not stop the remaining writes or change the result.
    EXPECT_EQ(id.setup.imageWidth, 320);
    EXPECT_EQ(id.setup.imageHeight, 246);
}

// --- Identity texts and lists ---------------------------------------------------------------

CameraSetup SetupFor(int family)
{
    // The flags not set here keep their defaults. FamilyTwoLists overrides both the low-gain and
    // the temperature-linear flag for each case.
    CameraSetup s;
    s.cameraFamily = family;
    s.temperatureLinearAvailable = family != 3;
    return s;
}

TEST(ConnectionControls, IdentityTexts)
{
    FakeCamera cam(kInfo[0]);
    cam.Standard();
    auto c = connection::ReadConnectionControls(cam.map, SetupFor(0), {});
    EXPECT_EQ(c.ipAddress, "127.0.0.1");
    EXPECT_EQ(c.macAddress, "02:50:C2:A0:B1:C2");
    EXPECT_EQ(c.name, "Bench camera");
    EXPECT_EQ(c.pixelFormat, 0x01080001);

    // Family 3 shows no addresses.
    c = connection::ReadConnectionControls(cam.map, SetupFor(3), {});
    // The map still holds both address features, so the empty texts come from the family and not
    // from a missing feature.
    EXPECT_EQ(c.ipAddress, "");
    EXPECT_EQ(c.macAddress, "");

    // Missing features: empty addresses, "N/A" as name, no pixel format.
    KxMemoryParameterArray empty;
    c = connection::ReadConnectionControls(empty, SetupFor(1), {});
    EXPECT_EQ(c.ipAddress, "");
    EXPECT_EQ(c.macAddress, "");
    EXPECT_EQ(c.name, "N/A");
    // An absent value keeps "no such feature" apart from a pixel format whose number is 0.
    EXPECT_FALSE(c.pixelFormat.has_value());
}

struct ListCase {
    const char* label;
    int family;
    // The camera's own enumeration value, not a position in the list. The two differ for some
    // families: value 4 selects entry 3 in family 1, and both 3 and 7 select entry 2 in family 3.
    std::int64_t irFrameRate;
    std::int64_t irFormat; // -1: no "IRFormat" feature; other values outside 0..2: the camera's value
    bool radiometry;
    int rateSelection;
    // Also the irFormat expected in the returned settings, so the selection in the list and the
    // stored format may never differ.
    int formatSelection;
    int presentationSelection;
    int presentationUnit;
    bool labelVisible;
    // In the table this is true when radiometry is available or the format is a linear one (1 or
    // 2). With a plain signal and no radiometry there is nothing to choose.
    bool presentationEnabled;
};

void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.label;
}

class FamilyLists : public testing::TestWithParam<ListCase> { };

TEST_P(FamilyLists, FrameRateFormatAndPresentation)
{
    const ListCase& c = GetParam();
    FakeCamera cam(kInfo[c.family]);
    cam.Enum("IRFrameRate", Range(8), c.irFrameRate);
    if (c.irFormat >= 0 && c.irFormat <= 2)
        cam.Enum("IRFormat", Range(3), c.irFormat);
    else if (c.irFormat != -1)
        cam.Enum("IRFormat", {{"Unknown", c.irFormat}}, c.irFormat);
    connection::WindowSettings current;
    current.radiometryAvailable = c.radiometry;
    current.irFormat = 1; // left by an earlier connection
    // No case expects 3 back: the unit follows the format, 0 for signal and 1 for either linear
    // format, whatever was chosen before.
    current.presentationUnit = 3;

    const auto r = connection::ReadConnectionControls(cam.map, SetupFor(c.family), current);
    // The entries are compared with the library's own list for the family, so what this test pins
    // down is the selection and not the wording.
    EXPECT_EQ(r.frameRates.entries, connection::FrameRateEntries(c.family));
    EXPECT_EQ(r.frameRates.selection, c.rateSelection);
    EXPECT_TRUE(r.frameRateSelectable);
    EXPECT_EQ(r.pixelFormats.entries, connection::StandardPixelFormatEntries());
    EXPECT_EQ(r.pixelFormats.selection, c.formatSelection);
    EXPECT_EQ(r.celsiusLabelVisible, c.labelVisible);
    EXPECT_EQ(r.presentations.entries, connection::StandardPresentationEntries());
    EXPECT_EQ(r.presentations.selection, c.presentationSelection);
    EXPECT_EQ(r.settings.presentationUnit, c.presentationUnit);
    EXPECT_EQ(r.presentationEnabled, c.presentationEnabled);
    // Families 0, 1 and 3 return this flag and no list. FamilyTwoLists expects the reverse: the
    // gain entries arrive directly in temperatureRanges and the flag is false.
    EXPECT_TRUE(r.fillTemperatureRanges);
    EXPECT_FALSE(r.temperatureRanges.has_value());
    EXPECT_EQ(r.settings.irFormat, c.formatSelection);
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyLists,
    testing::Values(ListCase{"f0_signal", 0, 1, 0, false, 1, 0, 0, 0, false, false},
        ListCase{"f0_signal_radiometric", 0, 1, 0, true, 1, 0, 0, 0, false, true},
        ListCase{"f0_linear", 0, 5, 2, false, 5, 2, 1, 1, true, true},
        ListCase{"f1_rate4", 1, 4, 1, true, 3, 1, 1, 1, true, true},
        ListCase{"f3_rate7", 3, 7, 0, true, 2, 0, 0, 0, false, true},
        ListCase{"f3_rate3", 3, 3, 0, true, 2, 0, 0, 0, false, true},
        // Without "IRFormat" the earlier pixel content stays (here 0.1 K linear).
        ListCase{"f1_no_format", 1, 0, -1, false, 0, 1, 1, 1, true, true},
        // So it does when the camera reports a value outside the three formats, which
        // nothing indexed by the format may see (2^32 would narrow to "Signal").
        ListCase{"f0_format_3", 0, 1, 3, false, 1, 1, 1, 1, true, true},
        ListCase{"f0_format_negative", 0, 1, -7, false, 1, 1, 1, 1, true, true},
        ListCase{"f1_format_2_pow_32", 1, 0, std::int64_t{1} << 32, false, 0, 1, 1, 1, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

struct FamilyTwoCase {
    const char* label;
    bool lowGainUnavailable;
    bool temperatureLinear;
    bool radiometry;
    std::int64_t gainMode;        // -1: no "SensorGainMode"
    std::int64_t sensorFrameRate; // -1: no "SensorFrameRate"
    std::int64_t videoStandard;   // -1: no "SensorVideoStandard"
    Entries formats;
    Entries presentations;
    // A ListContent is the entries followed by the selected position, with -1 for no selection.
    // For family 2 the gains take the place of the temperature ranges.
    ListContent gains;
    connection::GainReference gainReference;
    ListContent rates;
    bool rateSelectable;
};

void PrintTo(const FamilyTwoCase& c, std::ostream* os)
{
    *os << c.label;
}

class FamilyTwoLists : public testing::TestWithParam<FamilyTwoCase> { };

TEST_P(FamilyTwoLists, GainRateFormatAndPresentation)
{
    const FamilyTwoCase& c = GetParam();
    FakeCamera cam(kInfo[2]);
    if (c.gainMode >= 0)
        cam.Enum("SensorGainMode", Range(3), c.gainMode);
    if (c.sensorFrameRate >= 0)
        cam.Enum("SensorFrameRate", Range(5), c.sensorFrameRate);
    if (c.videoStandard >= 0)
        cam.Enum("SensorVideoStandard", Range(5), c.videoStandard);
    CameraSetup setup = SetupFor(2);
    setup.lowGainUnavailable = c.lowGainUnavailable;
    setup.temperatureLinearAvailable = c.temperatureLinear;
    connection::WindowSettings current;
    current.radiometryAvailable = c.radiometry;
    // The format and the unit are left over on purpose. Family 2 must return both to 0, matching
    // the first entry selected in each of the two lists.
    current.irFormat = 2;
    current.presentationUnit = 1; // Celsius from an earlier camera
    // A recognisable pair that is neither gain's reference. It must survive where no gain mode is
    // applied, as in no_gain_mode and no_low_gain.
    current.gainReference = {1.0, 2.0};

    const auto r = connection::ReadConnectionControls(cam.map, setup, current);
    auto toEntries = [](const Entries& e) {
        std::vector<ListEntry> out;
        for (const auto& [text, data] : e)
            out.push_back({text, data});
        return out;
    };
    EXPECT_EQ(r.pixelFormats, (ListContent{toEntries(c.formats), 0}));
    EXPECT_EQ(r.presentations, (ListContent{toEntries(c.presentations), 0}));
    // Stops the test if there is no list, because the next line dereferences the optional.
    ASSERT_TRUE(r.temperatureRanges.has_value());
    EXPECT_EQ(*r.temperatureRanges, c.gains);
    EXPECT_EQ(r.settings.gainReference, c.gainReference);
    EXPECT_EQ(r.frameRates, c.rates);
    EXPECT_EQ(r.frameRateSelectable, c.rateSelectable);
    EXPECT_EQ(r.settings.irFormat, 0);
    EXPECT_EQ(r.settings.presentationUnit, 0);
    EXPECT_FALSE(r.fillTemperatureRanges);
    // No value at all, which is different from false: for family 2 the result says nothing about
    // the label.
    EXPECT_FALSE(r.celsiusLabelVisible.has_value());
}

const Entries kAllUnits{{"Signal", 0}, {"Celsius", 1}, {"Fahrenheit", 2}, {"Kelvin", 3}};
const ListContent kBothGainsLow{{{"High Gain", 0}, {"Low Gain", 1}}, 1};
const ListContent kBothGainsHigh{{{"High Gain", 0}, {"Low Gain", 1}}, 0};
const ListContent kBothGainsNone{{{"High Gain", 0}, {"Low Gain", 1}}, -1};
const ListContent kHighOnly{{{"High Gain", 0}}, 0};
// The 60 Hz entry comes first and carries 4, the 30 Hz entry carries 0. Video standard 4 therefore
// selects position 0, and standard 0 selects position 1.
const ListContent kRates60{{{"60.0  Hz", 4}, {"30.0  Hz", 0}}, 0};
const ListContent kRates30{{{"60.0  Hz", 4}, {"30.0  Hz", 0}}, 1};

// Gain mode 1 selects low gain and 2 high gain, each with its reference. The rate list is filled
// only in the cases where "SensorFrameRate" is 4; a value of 2 or a missing feature leaves it
// empty and not selectable. Without "SensorVideoStandard" the 30 Hz entry is selected. "Temp.
// linear" depends on the temperature-linear flag and the units other than "Signal" on radiometry.
INSTANTIATE_TEST_SUITE_P(Cases, FamilyTwoLists,
    testing::Values(FamilyTwoCase{"low_gain_60hz", false, true, true, 1, 4, 4, {{"Signal", 0}, {"Temp. linear", 1}},
                        kAllUnits, kBothGainsLow, connection::kLowGainReference, kRates60, true},
        FamilyTwoCase{"high_gain_30hz", false, true, true, 2, 4, 0, {{"Signal", 0}, {"Temp. linear", 1}}, kAllUnits,
            kBothGainsHigh, connection::kHighGainReference, kRates30, true},
        FamilyTwoCase{"no_video_standard", false, false, false, 2, 4, -1, {{"Signal", 0}}, {{"Signal", 0}},
            kBothGainsHigh, connection::kHighGainReference, kRates30, true},
        // No gain-mode feature: nothing selected, the reference keeps its value.
        FamilyTwoCase{"no_gain_mode", false, true, false, -1, 2, 4, {{"Signal", 0}, {"Temp. linear", 1}},
            {{"Signal", 0}}, kBothGainsNone, {1.0, 2.0}, {}, false},
        FamilyTwoCase{
            "no_low_gain", true, false, true, 1, -1, -1, {{"Signal", 0}}, kAllUnits, kHighOnly, {1.0, 2.0}, {}, false}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Event programming ----------------------------------------------------------------------

class CountingSink : public KxGenEventSink {
public:
    void OnParameterChanged(KxGenParameter* parameter) override { names.push_back(parameter->Name()); }
    std::vector<std::string> names;
};

// Like Range but with given texts, numbered from 0 in the order listed, because event programming
// is checked by the names of the entries.
Entries Texts(std::initializer_list<const char*> texts)
{
    Entries e;
    std::int64_t i = 0;
    for (const char* t : texts)
        e.push_back({t, i++});
    return e;
}

TEST(EventProgramming, FamilyTwoSequenceAndSink)
{
    FakeCamera cam(kInfo[2]);
    const Entries variables = Texts({"Zero", "PLC_I0", "PLC_I1"});
    const Entries operators = Texts({"And", "Or"});
    // Four variables are joined by three operators, hence no operator for the last index. The
    // variables start at PLC_I1 and the operators at And, neither of which appears in the expected
    // log.
    for (int i = 0; i < 4; ++i) {
        cam.Enum("PLC_Q7_Variable" + std::to_string(i), variables, 2);
        if (i < 3)
            cam.Enum("PLC_Q7_Operator" + std::to_string(i), operators, 0);
    }
    cam.Integer("LineDebounceFactor", 0);
    cam.Enum("EventSelector", Texts({"Off", "PLC_Interrupt_FIFO0_Q7"}), 0);
    cam.Enum("EventNotification", Texts({"Off", "GigEVisionEvent"}), 0);
    cam.Integer("PLC_Interrupt_FIFO0_IRQ_mask", 0);
    CountingSink sink;

    connection::ProgramEventLogic(cam.map, 2, &sink);
    EXPECT_EQ(cam.log,
        (Log{"PLC_Q7_Variable0=PLC_I0", "PLC_Q7_Operator0=Or", "PLC_Q7_Variable1=Zero", "PLC_Q7_Operator1=Or",
            "PLC_Q7_Variable2=Zero", "PLC_Q7_Operator2=Or", "PLC_Q7_Variable3=Zero", "LineDebounceFactor=65535",
            "EventSelector=PLC_Interrupt_FIFO0_Q7", "EventNotification=GigEVisionEvent"}));
    // Stands for the camera raising the event after programming. The sink must hold this one name
    // and none from the ten writes before it.
    cam.map.ChangeInteger("PLC_Interrupt_FIFO0_IRQ_mask", 1);
    EXPECT_EQ(sink.names, (std::vector<std::string>{"PLC_Interrupt_FIFO0_IRQ_mask"}));
}

TEST(EventProgramming, FamilyThreeWithAndWithoutDebounce)
{
    for (bool debounce : {true, false}) {
        FakeCamera cam(kInfo[3]);
        cam.Enum("EventSelector", Texts({"Off", "PlcEventQueue0"}), 0);
        cam.Enum("EventNotification", Texts({"Off", "On"}), 0);
        cam.Enum("LineSelector", Texts({"GpioIn0", "GpioIn1"}), 0);
        if (debounce)
            cam.Integer("LineDebounceFactor", 0);
        cam.map.AddString("PlcEquation2", "");
        int applied = 0;
        // Counts how often the equation is applied. A command has no value text, so its log line
        // is "PlcEquationApply=" with nothing after the sign.
        cam.map.AddCommand("PlcEquationApply", [&] { ++applied; });

        connection::ProgramEventLogic(cam.map, 3, nullptr);
        Log expected{"EventSelector=PlcEventQueue0", "EventNotification=On"};
        // "LineSelector" exists in both rounds but is written only together with the debounce
        // factor, so without that feature the selector must stay untouched.
        if (debounce) {
            expected.push_back("LineSelector=GpioIn1");
            expected.push_back("LineDebounceFactor=65535");
        }
        // The value written is "event0=GpioIn1", which is why the line has two equals signs. The
        // equation has to be in place before the apply command runs.
        expected.push_back("PlcEquation2=event0=GpioIn1");
        expected.push_back("PlcEquationApply=");
        EXPECT_EQ(cam.log, expected) << "debounce " << debounce;
        EXPECT_EQ(applied, 1);
    }
}

TEST(EventProgramming, FamiliesZeroAndOneProgramNothing)
{
    for (int family : {0, 1}) {
        FakeCamera cam(kInfo[family]);
        // Entries and features that families 2 and 3 would use are present, so an empty log shows
        // that the family number alone stops the programming.
        cam.Enum("EventSelector", Texts({"Off", "PlcEventQueue0", "PLC_Interrupt_FIFO0_Q7"}), 0);
        cam.Integer("LineDebounceFactor", 0);
        connection::ProgramEventLogic(cam.map, family, nullptr);
        EXPECT_TRUE(cam.log.empty()) << "family " << family;
    }
}

// --- Image format notifications -------------------------------------------------------------

// Records what is done to the pipeline.
class RecordingPipeline : public KxPipeline {
public:
    KxResult SetBufferSize(std::uint32_t bytes) override
    {
        calls.push_back("size " + std::to_string(bytes));
        size = bytes;
        return KxResult::OK();
    }
    std::uint32_t GetBufferSize() const override { return size; }
    KxResult Start() override
    {
        // Logged before the memory check, so a failed attempt appears in the calls too. When it
        // throws, started keeps its value, which is false after a Stop.
        calls.push_back("start");
        if (size > memory)
            throw std::bad_alloc();
        started = true;
        return KxResult::OK();
    }
    KxResult Stop() override
    {
        calls.push_back("stop");
        started = false;
        return KxResult::OK();
    }
    bool IsStarted() const override { return started; }
    bool started = false;
    std::uint32_t size = 0;
    std::uint32_t memory = UINT32_MAX; // Start runs out of memory for buffers larger than this
    Log calls;
};

TEST(ImageFormat, NotificationsFollowTheCamera)
{
    KxMemoryParameterArray cam;
    cam.AddInteger("Width", 320, 1, 4096);
    cam.AddInteger("Height", 246, 1, 4096);
    cam.AddEnum("PixelFormat", kPixelFormats, 0x01100007);
    cam.AddInteger("Gain", 1, 0, 10);
    connection::ImageFormat f{320, 246, 0x01100007, 2};

    // Values already held and foreign names change nothing.
    for (const char* name : {"Width", "Height", "PixelFormat", "Gain", "Unknown"})
        EXPECT_FALSE(connection::ApplyFormatNotification(name, cam, f)) << name;
    // 320 x 246 x 2 = 157440 bytes, the same as before the notifications.
    EXPECT_EQ(f.BufferSize(), 320u * 246u * 2u);

    cam.ChangeInteger("Width", 640);
    EXPECT_TRUE(connection::ApplyFormatNotification("Width", cam, f));
    cam.ChangeInteger("Height", 483);
    // The height has already changed on the camera, but this notification names "Width", which is
    // up to date, so nothing is reported and the new height waits for its own notification.
    EXPECT_FALSE(connection::ApplyFormatNotification("Width", cam, f)); // only the named feature is read
    EXPECT_TRUE(connection::ApplyFormatNotification("Height", cam, f));
    EXPECT_EQ(f, (connection::ImageFormat{640, 483, 0x01100007, 2}));

    // An 8-bit format halves the buffer.
    const std::uint64_t before = f.BufferSize();
    cam.ChangeEnum("PixelFormat", 0x01080001);
    EXPECT_TRUE(connection::ApplyFormatNotification("PixelFormat", cam, f));
    EXPECT_EQ(f.bytesPerPixel, 1);
    EXPECT_EQ(f.BufferSize(), before / 2);

    // The camera's value is kept whole, for the check that follows: 2^32 + 320 is not 320.
    KxMemoryParameterArray wide;
    wide.AddInteger("Width", 0x100000140, 0, std::int64_t{1} << 40);
    // The held width is 640 here, so a value narrowed to 320 would count as a change as well; only
    // the comparison below tells them apart. True means changed, not accepted: the caller still
    // has to ask IsAccepted.
    EXPECT_TRUE(connection::ApplyFormatNotification("Width", wide, f));
    EXPECT_EQ(f.width, 0x100000140);
    EXPECT_FALSE(f.IsAccepted());
}

// Sizes in 64 bits, and the formats a camera can send: each side 1 to 16384 pixels, a frame of at
// most 16384 × 16384 × 2 bytes.
TEST(ImageFormat, SizesAndTheFormatsAccepted)
{
    struct Case {
        std::int64_t width, height;
        int bytesPerPixel;
        std::uint64_t bytes;
        bool accepted;
    };
    // Sides and total size are separate limits. 16385 x 16 x 2 is only 524320 bytes but has a side
    // that is too long, while 16384 x 16384 x 4 has valid sides but twice the largest frame. A
    // zero or negative side gives size 0 and is refused; 2^40 x 2^40 x 2 = 2^81 does not fit in 64
    // bits and is held at the maximum.
    const Case cases[] = {
        {320, 246, 2, 157'440, true}, {16384, 16384, 2, 536'870'912, true},
        {65536, 32768, 2, 4'294'967'296, false}, // 0 in 32 bits
        {16385, 16, 2, 524'320, false}, {16384, 16384, 4, 1'073'741'824, false},
        {0x80000000, 1, 2, 4'294'967'296, false},
        {320, 246, 0, 0, true}, // pixel size not known yet: kept, but sizes nothing
        {0, 246, 2, 0, false}, {320, -246, 2, 0, false},
        {std::int64_t{1} << 40, std::int64_t{1} << 40, 2, UINT64_MAX, false}, // saturates
    };
    for (const Case& c : cases) {
        const connection::ImageFormat f{c.width, c.height, 0, c.bytesPerPixel};
        EXPECT_EQ(f.BufferSize(), c.bytes) << c.width << " x " << c.height << " x " << c.bytesPerPixel;
        EXPECT_EQ(f.IsAccepted(), c.accepted) << c.width << " x " << c.height << " x " << c.bytesPerPixel;
    }
    // The text gives bits and the format holds bytes, so 2 bytes per pixel appear as 16 bits.
    EXPECT_EQ(connection::RefusedFormatText({65536, 32768, 0x01100007, 2}),
        "The camera reports an image of 65536 x 32768 pixels at 16 bits per pixel, which no camera can send "
        "(at most 16384 x 16384 pixels at 16 bits per pixel).");
    EXPECT_EQ(connection::OutOfMemoryText({16384, 16384, 0x01100007, 2}),
        "There is not enough memory for images of 16384 x 16384 pixels at 16 bits per pixel.");
}

TEST(ImageFormat, ResizeRestartsOnlyARunningPipeline)
{
    RecordingPipeline running;
    running.started = true;
    // The pipeline has to be stopped before its size changes and started afterwards. One that was
    // not running only gets the new size.
    EXPECT_TRUE(connection::ResizePipelineBuffers(running, 1000));
    EXPECT_EQ(running.calls, (Log{"stop", "size 1000", "start"}));
    EXPECT_TRUE(running.started);

    RecordingPipeline stopped;
    EXPECT_TRUE(connection::ResizePipelineBuffers(stopped, 2000));
    EXPECT_EQ(stopped.calls, (Log{"size 2000"}));
    EXPECT_FALSE(stopped.started);

    // Buffers that do not fit in memory: back to the previous size, running again.
    RecordingPipeline tight;
    tight.size = 1000;
    tight.started = true;
    tight.memory = 1500;
    EXPECT_FALSE(connection::ResizePipelineBuffers(tight, 2000));
    // Starting with 2000 bytes exceeds the 1500 available and throws. The function catches this,
    // restores 1000 and starts again, and its false result tells the caller that the old size is
    // in use. No second stop is expected, since the failed start left the pipeline stopped.
    EXPECT_EQ(tight.calls, (Log{"stop", "size 2000", "start", "size 1000", "start"}));
    EXPECT_EQ(tight.size, 1000u);
    EXPECT_TRUE(tight.started);
}

} // namespace

namespace {

// --- Temperature ranges -----------------------------------------------------------------------

// Calibration cases whose limits follow "QueryCase", as a camera reports them.
struct CaseCamera {
    struct Case {
        double low, high;
        bool enabled;
    };
    explicit CaseCamera(std::vector<Case> cases, std::int64_t current) : cases(std::move(cases))
    {
        // The parameter has the same name as the member and has already been moved from, so the
        // count must be taken through this->cases.
        map.AddInteger("NumCases", static_cast<std::int64_t>(this->cases.size()), 0, 16);
        map.AddInteger("QueryCase", 0, 0, 15);
        map.AddFloat("QueryCaseLowLimit", 0, 0, 5000);
        map.AddFloat("QueryCaseHighLimit", 0, 0, 5000);
        map.AddBoolean("QueryCaseEnabled", false);
        map.AddInteger("CurrentCase", current, 0, 15);
        // Selecting a case makes its limits and enabled flag appear in the other features, so a
        // reader must write "QueryCase" before reading them. The observer holds this, so the
        // object must not be copied or moved.
        map.SetWriteObserver([this](const std::string& name) {
            if (name != "QueryCase")
                return;
            std::int64_t i = 0;
            ASSERT_TRUE(map.GetIntegerValue("QueryCase", i).IsOK());
            // The index is used unchecked although "QueryCase" allows up to 15; a reader must stay
            // below "NumCases".
            const Case& c = this->cases[static_cast<std::size_t>(i)];
            map.ChangeFloat("QueryCaseLowLimit", c.low);
            map.ChangeFloat("QueryCaseHighLimit", c.high);
            map.ChangeBoolean("QueryCaseEnabled", c.enabled);
        });
    }
    std::vector<Case> cases;
    KxMemoryParameterArray map;
};

TEST(TemperatureRanges, EnabledCasesWithTheirIndexAndTheCurrentOneSelected)
{
    // Case 1 is disabled: the current case 2 is the second entry.
    CaseCamera cam({{253.15, 393.15, true}, {273.15, 473.15, false}, {373.15, 1473.15, true}}, 2);
    auto ranges = connection::ReadTemperatureRanges(cam.map);
    ASSERT_TRUE(ranges.has_value());
    // The limits are in kelvin and shown in Celsius: 253.15 - 273.15 = -20 and 393.15 - 273.15 =
    // 120. Each entry carries the camera's case index, here 0 and 2, while the selection is a
    // position in the list, so current case 2 is selected as 1.
    EXPECT_EQ(*ranges, (ListContent{{{"-20 - 120 C", 0}, {"100 - 1200 C", 2}}, 1}));

    // A disabled current case selects nothing.
    cam.map.ChangeInteger("CurrentCase", 1);
    ranges = connection::ReadTemperatureRanges(cam.map);
    ASSERT_TRUE(ranges.has_value());
    EXPECT_EQ(ranges->entries.size(), 2u);
    EXPECT_EQ(ranges->selection, -1);
}

TEST(TemperatureRanges, MissingFeatureGivesNoList)
{
    KxMemoryParameterArray map;
    map.AddInteger("NumCases", 2, 0, 16);
    map.AddInteger("QueryCase", 0, 0, 15);
    map.AddFloat("QueryCaseLowLimit", 0, 0, 5000);
    map.AddFloat("QueryCaseHighLimit", 0, 0, 5000);
    map.AddBoolean("QueryCaseEnabled", true);
    EXPECT_FALSE(connection::ReadTemperatureRanges(map).has_value()); // no "CurrentCase"
    map.AddInteger("CurrentCase", 0, 0, 15);
    EXPECT_TRUE(connection::ReadTemperatureRanges(map).has_value());
    // The feature is still in the map but gives no access, and that has to count the same as a
    // missing one.
    map.SetAccess("NumCases", false, false);
    EXPECT_FALSE(connection::ReadTemperatureRanges(map).has_value()); // unreadable count
}

// A count no camera has (a broken or hostile one) is queried only up to the bound.
TEST(TemperatureRanges, QueriesAtMostTheBoundWhateverTheCount)
{
    KxMemoryParameterArray map;
    map.AddInteger("NumCases", 2'000'000'000, 0, 2'000'000'000);
    // The range is as wide as the count, so the map itself does not cut the queries short and only
    // the function's own bound can.
    map.AddInteger("QueryCase", 0, 0, 2'000'000'000);
    map.AddFloat("QueryCaseLowLimit", 253.15, 0, 5000);
    map.AddFloat("QueryCaseHighLimit", 393.15, 0, 5000);
    map.AddBoolean("QueryCaseEnabled", true);
    map.AddInteger("CurrentCase", 0, 0, 15);
    int queries = 0;
    map.SetWriteObserver([&](const std::string& name) { queries += name == "QueryCase"; });
    const auto ranges = connection::ReadTemperatureRanges(map);
    ASSERT_TRUE(ranges.has_value());
    EXPECT_EQ(queries, connection::kMaxCalibrationCases);
    // Every query reports an enabled case, so there is one entry per query; identical limits are
    // not merged.
    EXPECT_EQ(static_cast<std::int64_t>(ranges->entries.size()), connection::kMaxCalibrationCases);
}

} // namespace
