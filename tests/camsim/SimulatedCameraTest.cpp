// The simulated thermal camera over GigE Vision on 127.0.0.1, seen through Aravis's client API.

#include "CameraClient.h"
#include "Reader.h"

#include "camsim/Calibration.h"
#include "camsim/SignalModel.h"
#include "camsim/SimulatedCamera.h"
#include "support/GlibCriticals.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <thread>

namespace camsim::test {
namespace {

using ::support::WaitFor;

// The index is the family number, 0 to 3. The identification test demands a camera's own entry in
// "DeviceManufacturerInfo" and the absence of the other three, so an entry must not occur inside
// another family's text. The restart test looks its own entry up again the same way.
constexpr const char* kSubstring[] = {"QV31Z", "QL27", "QNRZ", "QP9W"};

// Starts the camera, waiting while another program on this machine holds GVCP port 3956 of
// 127.0.0.1 (the test lock only orders the tests of one CTest run).
bool StartWhenPortFree(SimulatedCamera& camera)
{
    // Start is tried every 200 ms until it succeeds or 60 s have passed. A start that fails for
    // another reason than a busy port is retried just the same, so the caller sees false after the
    // whole minute.
    return WaitFor([&] { return camera.Start(); }, std::chrono::seconds(60), std::chrono::milliseconds(200));
}

// Puts a little-endian number together byte by byte, which works at any alignment and on any host.
// The casts come before the shifts because p[3] << 24 in plain int could reach the sign bit. Bytes
// 40 00 00 00 give 64.
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The little-endian counterpart of Be16. The sum is formed in int and is at most 0xFFFF, so the
// narrowing cast loses nothing: bytes 20 00 give 32.
uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
// Takes the four little-endian bytes as the bit pattern of a float. No numeric conversion happens,
// so the result is exactly the float that was stored.
float F32(const uint8_t* p)
{
    return std::bit_cast<float>(U32(p));
}

// The reader's inputs as a viewer loads them from the camera.
ReaderInputs LoadReader(CameraClient& c, int family)
{
    ReaderInputs in;
    // Family 2 converts with an offset and a transmission it reports itself; the other families
    // use J0, J1 and the atmosphere constants. The flag tells ReaderKelvin which of the fields
    // below count.
    in.offsetForm = family == 2;
    // The values are dereferenced without a check, so the client must be open on a camera of this
    // very family. A family-2 camera served without its "O" cannot be read through here. The
    // inputs are a snapshot: load them again after a change of case, gain or object parameters.
    in.B = *c.Float("B");
    in.F = *c.Float("F");
    in.emissivity = *c.Float("ObjectEmissivity");
    in.reflectedTemperature = *c.Float("ReflectedTemperature");
    in.atmosphericTemperature = *c.Float("AtmosphericTemperature");
    if (family == 2) {
        // "R" is an integer feature in family 2 and a float feature in the others, as the tables
        // in FeaturesOfFamily also state. Asking for the wrong kind is why this line cannot be
        // shared with the other branch.
        in.R = double(*c.Integer("R"));
        in.O = *c.Float("O");
        in.opticsTemperature = *c.Float("WindowTemperature");
        in.opticsTransmission = *c.Float("WindowTransmission");
        in.transmission = *c.Float("AtmosphericTransmission");
    } else {
        // The fraction is dropped, so the reader works with a whole R here as it does in family 2.
        // A reported 16556.8 would enter the conversion as 16556.
        in.R = std::trunc(*c.Float("R"));
        in.J0 = double(*c.Integer("J0"));
        in.J1 = *c.Float("J1");
        // No transmission is read in this branch. The distance, the humidity and the five
        // constants X, alpha1, alpha2, beta1 and beta2 are loaded in its place.
        in.distance = *c.Float("ObjectDistance");
        in.opticsTemperature = *c.Float("ExtOpticsTemperature");
        in.opticsTransmission = *c.Float("ExtOpticsTransmission");
        in.humidity = *c.Float("RelativeHumidity");
        in.X = *c.Float("X");
        in.alpha1 = *c.Float("alpha1");
        in.alpha2 = *c.Float("alpha2");
        in.beta1 = *c.Float("beta1");
        in.beta2 = *c.Float("beta2");
    }
    return in;
}

// --- The camera's conversion, checked against the independent reader, no network ---

TEST(CamsimSignalModel, ReaderReadsEverySceneTemperatureBack)
{
    // One shape for both kinds of constants, so that a single loop can check them. The cases leave
    // O at 0, and the gain modes carry the neutral pair J0 = 0 and J1 = 1.
    struct Constants {
        bool offsetForm;
        double R, B, F, O;
        int32_t J0;
        double J1;
    };
    std::vector<Constants> constants;
    // Disabled cases are included: the conversion has to be reversible for them too, although a
    // camera refuses to switch to them. The test of the valid window below leaves them out.
    for (const auto& c : kCases)
        constants.push_back({false, c.R, c.B, c.F, 0, c.J0, c.J1});
    for (const auto& g : {kHighGain, kLowGain})
        constants.push_back({true, double(g.R), g.B, g.F, double(g.offset), 0, 1});

    // Lists the reflected temperature before the atmosphere, whereas the model's object takes the
    // atmosphere first. The copying below has to respect both orders.
    struct Scene {
        double emissivity, distance, reflected, atmosphere, optics, opticsTransmission, humidity;
    };
    const Scene scenes[] = {
        {1.0, 2.0, 293.15, 293.15, 293.15, 1.0, 0.5}, // the camera's start values
        {0.9, 50.0, 300.0, 288.0, 310.0, 0.8, 0.7},   // every term of the compensation at work
    };
    for (const auto& k : constants) {
        for (const auto& sc : scenes) {
            SignalModel m;
            m.offsetForm = k.offsetForm;
            m.R = k.R, m.B = k.B, m.F = k.F, m.O = k.O, m.J0 = k.J0, m.J1 = k.J1;
            // This list goes by position: atmosphere, then reflected. The first scene has 293.15
            // for both and would hide a swap. The second has 288 and 300, and since the reader's
            // fields are assigned by name, a swap here would make the two sides disagree.
            m.object = {
                sc.emissivity, sc.distance, sc.atmosphere, sc.reflected, sc.optics, sc.opticsTransmission, sc.humidity};
            // Must follow the assignment of m.object, which the transmission is calculated from.
            // In the offset form 0.97 is a fixed number handed to both sides. In the other form
            // the reader gets no transmission from the model, so an error in the model's own value
            // cannot cancel out.
            m.transmission = k.offsetForm ? 0.97 : AtmosphericTransmission(m.object, m.atmosphere);
            ReaderInputs in;
            in.offsetForm = k.offsetForm;
            in.R = k.R, in.B = k.B, in.F = k.F, in.O = k.O, in.J0 = k.J0, in.J1 = k.J1;
            in.emissivity = sc.emissivity, in.distance = sc.distance, in.reflectedTemperature = sc.reflected;
            in.atmosphericTemperature = sc.atmosphere, in.opticsTemperature = sc.optics;
            in.opticsTransmission = sc.opticsTransmission, in.humidity = sc.humidity;
            if (k.offsetForm)
                in.transmission = 0.97;
            for (double t : {260.0, 270.0, 295.0, 340.0, 380.0}) {
                // The forward direction: temperature to a whole 16-bit count. ReaderKelvin then
                // goes back with code that does not share the model, so agreement says something
                // about both.
                const uint32_t s = m.SignalForKelvin(t, 65535);
                // Within half a count of the truth (the camera rounds to whole counts).
                const double count = std::abs(ReaderKelvin(in, s + 1) - ReaderKelvin(in, s));
                // Keeps the tolerance below honest. It grows with the width of one count, so a
                // curve too flat to resolve temperatures would otherwise pass. With a count under
                // 0.2 K the error allowed stays under 0.101 K.
                ASSERT_LT(count, 0.2);
                // Rounding to a whole count can move the temperature by half a count, and 0.001 K
                // is left for the arithmetic. With a count of 0.04 K the result may be off by
                // 0.021 K.
                EXPECT_NEAR(ReaderKelvin(in, s), t, count / 2 + 0.001)
                    << "R=" << k.R << " offset form " << k.offsetForm << " emissivity " << sc.emissivity << " T " << t;
            }
        }
    }
}

TEST(CamsimSignalModel, SceneSignalsStayInsideTheValidWindow)
{
    // Families 0, 1, 3: automatic-range window 3000..62000; family 2: 500.. and 14 bits.
    const double lowest = 269.5, highest = 340.5;
    // The object and the atmosphere keep the model's default values here, so the window is checked
    // for the state the model starts in and not for the harder scene of the test above.
    for (const auto& c : kCases) {
        if (!c.enabled)
            continue;
        SignalModel m;
        m.R = c.R, m.B = c.B, m.F = c.F, m.J0 = c.J0, m.J1 = c.J1;
        m.transmission = AtmosphericTransmission(m.object, m.atmosphere);
        for (double t : {lowest, highest}) {
            // Both temperatures are held against both limits. A case whose signal falls outside at
            // either end would make a reader that judges by this window reject parts of the
            // picture or change its range.
            const uint32_t s = m.SignalForKelvin(t, 65535);
            EXPECT_GT(s, 3000u) << "case R=" << c.R << " T " << t;
            EXPECT_LT(s, 62000u) << "case R=" << c.R << " T " << t;
        }
    }
    for (const auto& g : {kHighGain, kLowGain}) {
        SignalModel m;
        m.offsetForm = true;
        m.R = g.R, m.B = g.B, m.F = g.F, m.O = g.offset;
        for (double t : {lowest, highest}) {
            // The limit below is strict: 16383 is the largest 14-bit count, so a signal sitting
            // right at the ceiling fails as well. The transmission stays at the model's default,
            // unlike in the loop over the cases.
            const uint32_t s = m.SignalForKelvin(t, 65535);
            EXPECT_GT(s, 500u) << "gain " << g.value << " T " << t;
            EXPECT_LT(s, 16383u) << "gain " << g.value << " T " << t;
        }
    }
}

// --- One camera per family over GigE Vision ---

class CamsimFamily : public ::testing::TestWithParam<int> {
protected:
    // The camera has to serve before the client can open it. A failed ASSERT here makes GoogleTest
    // skip the test body, so the tests can rely on a running camera and an open client. The 0 asks
    // for no particular frame rate, and 4.0 is the trigger frequency in Hz.
    void SetUp() override
    {
        camera_ = std::make_unique<SimulatedCamera>(Options{GetParam(), "127.0.0.1", 0, 4.0});
        ASSERT_TRUE(StartWhenPortFree(*camera_));
        ASSERT_TRUE(client_.Open());
    }
    // Runs even when SetUp failed, hence the test for a null camera. The client goes first, so
    // that the camera is still there to answer while the connection is being closed.
    void TearDown() override
    {
        client_.Close();
        if (camera_)
            camera_->Stop();
    }

    // Width, height and pixel format as a viewer writes them at connect.
    void ConfigureAsViewer()
    {
        // An ASSERT that fails in here leaves just this helper. The calling test carries on,
        // already marked as failed.
        const int family = GetParam();
        // Family 2 is given its 14-bit format and keeps the geometry it starts with. The other
        // families also get the full height, which includes the lines after the image, so the
        // trailer is sent.
        if (family == 2) {
            ASSERT_TRUE(client_.SetString("PixelFormat", "Mono14"));
            return;
        }
        ASSERT_TRUE(client_.SetInteger("Width", camera_->SensorWidth()));
        ASSERT_TRUE(client_.SetInteger("Height", camera_->SensorHeight()));
        ASSERT_TRUE(client_.SetString("PixelFormat", "Mono16"));
    }

    // Declared before the client and therefore destroyed after it, the same order that TearDown
    // keeps.
    std::unique_ptr<SimulatedCamera> camera_;
    CameraClient client_;
};

// Compares what the client reads over the network with what the camera object says of itself, and
// the geometry with fixed numbers. It writes nothing first, so it also pins down the state a
// camera starts in.
TEST_P(CamsimFamily, IdentifiesItselfWithItsFamilyAndGeometry)
{
    const int family = GetParam();
    const auto info = client_.String("DeviceManufacturerInfo");
    ASSERT_TRUE(info);
    EXPECT_NE(info->find(kSubstring[family]), std::string::npos) << *info;
    for (int other = 0; other < 4; ++other) {
        if (other != family) {
            EXPECT_EQ(info->find(kSubstring[other]), std::string::npos) << *info;
        }
    }
    EXPECT_EQ(client_.String("DeviceVendorName"), camera_->VendorName());
    EXPECT_EQ(client_.String("DeviceModelName"), camera_->ModelName());
    // The blank at the end belongs to the feature's name. Without it the node would not be found,
    // and the table of features below spells it the same way.
    EXPECT_EQ(client_.String("GevDeviceUserID "), camera_->UserId());
    EXPECT_EQ(client_.Integer("GevCurrentIPAddress"), 0x7F000001);
    const auto mac = client_.Integer("GevMACAddress");
    ASSERT_TRUE(mac);
    EXPECT_NE(*mac, 0);
    // A MAC address has 48 bits. Anything left after the shift would mean that the upper register
    // half carries more than its 16 bits.
    EXPECT_EQ(*mac >> 48, 0);

    struct Geometry {
        int width, height;
        const char* format;
    };
    // Indexed by the family number. The heights count all lines sent: family 1 has 480 image rows
    // and sends 483 lines. Family 2 has no trailer, so its 512 lines are all image.
    const Geometry expected[] = {
        {320, 246, "Mono16"}, {640, 483, "Mono16"}, {640, 512, "Mono14"}, {1024, 770, "Mono16"}};
    EXPECT_EQ(client_.Integer("Width"), expected[family].width);
    EXPECT_EQ(client_.Integer("Height"), expected[family].height);
    EXPECT_EQ(client_.String("PixelFormat"), expected[family].format);
    // Mono14 takes two bytes per pixel like Mono16, so one formula serves the four families. For
    // family 0 it gives 320 * 246 * 2 = 157440. The cast makes the product 64 bits wide, as the
    // feature is.
    EXPECT_EQ(client_.Integer("PayloadSize"), int64_t(expected[family].width) * expected[family].height * 2);
}

// Unscoped so that the tables can say {"Width", I}. The switch in the test below ties each letter
// to an Aravis node type, and a new letter needs a case there, because kindOk stays false without
// one.
enum Kind { I, F, E, B, C, S };

// One expected feature: the exact name, blanks included, and the kind of node it must be.
struct Named {
    const char* name;
    Kind kind;
};

// Starts from the features shared by the four families and adds what is particular to one. The
// list is a minimum: the test looks for these names and does not object to others, such as
// "FocusPosition" or "NUCCount", which later tests use.
std::vector<Named> FeaturesOfFamily(int family)
{
    std::vector<Named> f = {{"DeviceVendorName", S}, {"DeviceModelName", S}, {"DeviceManufacturerInfo", S},
        {"GevDeviceUserID ", S}, {"GevCurrentIPAddress", I}, {"GevMACAddress", I}, {"Width", I}, {"Height", I},
        {"PixelFormat", E}, {"PayloadSize", I}, {"AcquisitionMode", E}, {"AcquisitionStart", C}, {"AcquisitionStop", C},
        {"TLParamsLocked", I}, {"GevSCPSPacketSize", I}, {"GevSCPSFireTestPacket", B}, {"IRFormat", E},
        {"ObjectEmissivity", F}, {"ReflectedTemperature", F}, {"AtmosphericTemperature", F}, {"B", F}, {"F", F},
        {"NUCAction", C}, {"SensorTemperature", F}, {"HousingTemperature", F}};
    if (family == 2) {
        // "R" stands here as an integer and further down as a float, which is why it is missing
        // from the shared list. Names such as "EventSelector" are repeated for family 3 because
        // families 0 and 1 are not expected to have them.
        for (Named n : std::initializer_list<Named>{{"R", I}, {"O", F}, {"OInt", I}, {"WindowTemperature", F},
                 {"WindowTransmission", F}, {"AtmosphericTransmission", F}, {"TemperatureLinearMode", E},
                 {"TemperatureLinearResolution", E}, {"SensorGainMode", E}, {"SensorFrameRate", E},
                 {"SensorVideoStandard", E}, {"CameraOptions", I}, {"DigitalOutput", E}, {"CMOSBitDepth", E},
                 {"UserOutputValue", B}, {"PLC_Q7_Variable0", E}, {"PLC_Q7_Variable1", E}, {"PLC_Q7_Variable2", E},
                 {"PLC_Q7_Variable3", E}, {"PLC_Q7_Operator0", E}, {"PLC_Q7_Operator1", E}, {"PLC_Q7_Operator2", E},
                 {"LineDebounceFactor", I}, {"EventSelector", E}, {"EventNotification", E},
                 {"PLC_Interrupt_FIFO0_IRQ_mask", I}})
            f.push_back(n);
        return f;
    }
    for (Named n : std::initializer_list<Named>{{"IRFrameRate", E}, {"ObjectDistance", F}, {"ExtOpticsTemperature", F},
             {"ExtOpticsTransmission", F}, {"RelativeHumidity", F}, {"R", F}, {"J0", I}, {"J1", F}, {"X", F},
             {"alpha1", F}, {"alpha2", F}, {"beta1", F}, {"beta2", F}, {"NumCases", I}, {"QueryCase", I},
             {"QueryCaseLowLimit", F}, {"QueryCaseHighLimit", F}, {"QueryCaseEnabled", B}, {"CurrentCase", I},
             {"CurrentPort", I}, {"CurrentIOState", E}, {"CurrentIOConfig", E}, {"AutoFocus", C}, {"FocusSpeed", I},
             {"FocusDirection", E}})
        f.push_back(n);
    // Families 0, 1 and 3 share the block above. Windowing is expected of family 1 and the flip
    // and event features of family 3; family 0 adds nothing.
    if (family == 1)
        f.push_back({"IRWindowing", E});
    if (family == 3)
        for (Named n : std::initializer_list<Named>{{"FlipValue", I}, {"EventSelector", E}, {"EventNotification", E},
                 {"LineSelector", E}, {"LineDebounceFactor", I}, {"PlcEquation2", S}, {"PlcEquationApply", C},
                 {"PlcEventQueueLutInputs", I}})
            f.push_back(n);
    return f;
}

// Walks the category tree depth first and gathers the names it reaches. A name without a node is
// left out, so a dangling entry in a category does not count as reachable. The nodes and the lists
// belong to Aravis and are not freed here.
void CollectFeatures(ArvGc* gc, const char* name, std::set<std::string>& seen)
{
    ArvGcNode* node = arv_gc_get_node(gc, name);
    if (!node || seen.count(name))
        return;
    // Entered before the descent: seen is also the record of visited names, so a category that is
    // listed twice or refers back to itself ends the recursion.
    seen.insert(name);
    if (ARV_IS_GC_CATEGORY(node))
        for (const GSList* f = arv_gc_category_get_features(ARV_GC_CATEGORY(node)); f; f = f->next)
            CollectFeatures(gc, static_cast<const char*>(f->data), seen);
}

TEST_P(CamsimFamily, OffersEveryFeatureOfItsFamilyWithItsKindUnderRoot)
{
    // The description belongs to the device, so nothing is released here, and the pointer serves
    // only while the client is open.
    ArvGc* gc = arv_device_get_genicam(client_.Device());
    std::set<std::string> reachable;
    CollectFeatures(gc, "Root", reachable);
    for (const Named& n : FeaturesOfFamily(GetParam())) {
        ArvGcNode* node = arv_gc_get_node(gc, n.name);
        ASSERT_NE(node, nullptr) << "missing \"" << n.name << "\"";
        // A node can exist without hanging in the tree. Programs that browse from "Root" would not
        // show it, so existence and reachability are checked separately.
        EXPECT_TRUE(reachable.count(n.name)) << "\"" << n.name << "\" is not under Root";
        bool kindOk = false;
        switch (n.kind) {
        // In Aravis an enumeration node also implements the integer interface. Without the second
        // condition an enumeration would pass for an integer feature.
        case I: kindOk = ARV_IS_GC_INTEGER(node) && !ARV_IS_GC_ENUMERATION(node); break;
        case F: kindOk = ARV_IS_GC_FLOAT(node); break;
        case E: kindOk = ARV_IS_GC_ENUMERATION(node); break;
        case B: kindOk = ARV_IS_GC_BOOLEAN(node); break;
        case C: kindOk = ARV_IS_GC_COMMAND(node); break;
        case S: kindOk = ARV_IS_GC_STRING(node); break;
        }
        EXPECT_TRUE(kindOk) << "\"" << n.name << "\" has the wrong kind";
    }
}

// The whole path once: the camera renders its default scene to counts, the frame travels over GigE
// Vision, and the independent reader turns counts back into temperatures with the constants read
// from the features.
TEST_P(CamsimFamily, FramesConvertBackToTheSceneTemperatures)
{
    const int family = GetParam();
    ConfigureAsViewer();
    ASSERT_TRUE(client_.StartStream());
    const auto frame = client_.Grab();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->data.size(), size_t(camera_->SensorWidth()) * camera_->SensorHeight() * 2);
    const int rows = camera_->ImageRows();
    const ReaderInputs in = LoadReader(client_, family);

    // The centre is taken from the image rows and not from the frame's height. The trailer lines
    // would otherwise shift it down, by one or two lines out of 483 in family 1.
    EXPECT_NEAR(ReaderKelvin(in, frame->Centre(rows)), kHotKelvin, 0.3);
    // Background near the corners (with its gentle gradient) and the cold object somewhere in the image.
    EXPECT_NEAR(ReaderKelvin(in, frame->Pixel(3, 3)), kBackgroundKelvin, 1.0);
    EXPECT_NEAR(ReaderKelvin(in, frame->Pixel(rows - 4, frame->width - 4)), kBackgroundKelvin, 1.0);
    // The cold object's place is not fixed, so the whole image is searched for the smallest count,
    // which is the coldest pixel because the signal rises with temperature. The search stops at
    // the image rows: trailer bytes read as pixels could be smaller still.
    uint16_t lowest = 0xFFFF;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < frame->width; ++c)
            lowest = std::min(lowest, frame->Pixel(r, c));
    EXPECT_NEAR(ReaderKelvin(in, lowest), kColdKelvin, 0.5);
}

// Checks the lines after the image: the trigger status in 24 frames and the record that follows it
// in the first one. Family 2 has no such lines and is tested for exactly that.
TEST_P(CamsimFamily, TrailerCarriesTriggerStatusAndRecordSkeleton)
{
    const int family = GetParam();
    ConfigureAsViewer();
    ASSERT_TRUE(client_.StartStream());
    if (!camera_->HasTrailer()) {
        // Family 2: every line is image; the last one is background, not a record.
        const auto frame = client_.Grab();
        ASSERT_TRUE(frame);
        EXPECT_EQ(camera_->ImageRows(), camera_->SensorHeight());
        // A trailer wrongly added by family 2 would replace this row, and its bytes would not
        // convert to the background temperature.
        const int last = camera_->SensorHeight() - 1;
        EXPECT_NEAR(ReaderKelvin(LoadReader(client_, family), frame->Pixel(last, 5)), kBackgroundKelvin, 1.0);
        return;
    }
    const int w = camera_->SensorWidth(), rows = camera_->ImageRows();
    std::set<int> levels1, levels2;
    int events1 = 0, events2 = 0;
    for (int i = 0; i < 24; ++i) {
        const auto frame = client_.Grab();
        ASSERT_TRUE(frame);
        // The trailer starts straight after the image: for family 1 at byte 640 * 480 * 2 =
        // 614400. Its first 32 bytes are the status block, with the event flags of the two inputs
        // in bit 0 of bytes 2 and 3 and their levels in bytes 10 and 11.
        const uint8_t* t = frame->data.data() + size_t(w) * rows * 2;
        levels1.insert(t[10]);
        levels2.insert(t[11]);
        events1 += t[2] & 1;
        events2 += t[3] & 1;
        // The record is compared with the features once. The later frames are grabbed for the
        // trigger signals alone, which need time to change.
        if (i > 0)
            continue;
        // Record header, index, camera-data block.
        const uint8_t* h = t + 32;
        // Four bytes are compared, so the zero that ends the text has to be in the record as well.
        EXPECT_EQ(std::memcmp(h, "QZM", 4), 0);
        // The index begins 64 bytes into the record, right behind the header. Its entries are 32
        // bytes long, which puts them at h + 64 and h + 96 and the camera data at h + 128.
        EXPECT_EQ(U32(h + 24), 64u);
        // Fatal on failure, because both entries are read next and would mean nothing with another
        // count.
        ASSERT_EQ(U32(h + 28), 2u);
        const uint8_t* cameraEntry = h + 64;
        const uint8_t* pixelEntry = h + 96;
        EXPECT_EQ(U16(cameraEntry), 32u);
        EXPECT_EQ(U16(pixelEntry), 1u);
        // The pixel entry's size covers the image and 32 bytes more. For family 1 that is 614400 +
        // 32 = 614432.
        EXPECT_EQ(U32(pixelEntry + 16), uint32_t(w * rows * 2 + 32));
        const uint32_t cameraSize = U32(cameraEntry + 16);
        // Adds up what lies before and in the camera data: the image, 32 bytes of status, 64 of
        // header, 64 of index and the block itself. The sum has to stay within the frame, or a
        // reader that trusts the entry would run past its end.
        EXPECT_LE(size_t(w) * rows * 2 + 32 + 64 + 64 + cameraSize, frame->data.size());
        const uint8_t* c = h + 128;
        EXPECT_EQ(U16(c + 2), uint32_t(w));
        // The record holds 32-bit floats and the features deliver doubles. Both sides are compared
        // as floats, with the small slack that EXPECT_FLOAT_EQ gives.
        EXPECT_FLOAT_EQ(F32(c + 32), float(*client_.Float("ObjectEmissivity")));
        EXPECT_FLOAT_EQ(F32(c + 92), float(*client_.Float("B")));
        EXPECT_FLOAT_EQ(F32(c + 96), float(*client_.Float("F")));
        EXPECT_FLOAT_EQ(F32(c + 128), float(*client_.Float("X")));
        // The offset-form constants of the gain-offset camera: P1 / P2 = R * J1, and -J0 at 776.
        const double rPrime = *client_.Float("R") * *client_.Float("J1");
        // The division cancels the factor common to both constants, so the test does not depend on
        // it. The tolerance is relative because floats have a relative precision: for a product of
        // 15000 it is 0.15.
        EXPECT_NEAR(F32(c + 88) / F32(c + 780), rPrime, rPrime * 1e-5);
        // The four bytes are an integer in two's complement and not a float. A J0 of 4000 is
        // stored as 0xFFFFF060, which the cast turns into -4000.
        EXPECT_EQ(int32_t(U32(c + 776)), -*client_.Integer("J0"));
    }
    // The inputs toggle at 4 Hz: both levels and rising edges on both inputs show within 24 frames.
    EXPECT_EQ(levels1, (std::set<int>{0, 1}));
    EXPECT_EQ(levels2, (std::set<int>{0, 1}));
    EXPECT_GT(events1, 0);
    EXPECT_GT(events2, 0);
}

// Holds GVCP port 3956 of 127.0.0.1 while it lives, so that no other camera answers there.
class PortHolder {
public:
    // Does not throw or assert: a failed socket or bind leaves bound_ false, and the test asks
    // Bound. The socket is not marked for address reuse, so the bind succeeds only once the camera
    // has let go of the port.
    PortHolder()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(3956);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    // Closes the socket whether or not the bind worked, which frees the port for the camera's next
    // start.
    ~PortHolder()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Bound() const { return bound_; }

private:
    int fd_ = -1;
    bool bound_ = false;
};

TEST_P(CamsimFamily, StopsAnsweringAndServesAgainWithItsSettings)
{
    // A value other than the start value 1.0, so that finding it after the restart shows it was
    // kept and not merely set up afresh.
    ASSERT_TRUE(client_.SetFloat("ObjectEmissivity", 0.95));
    // A second camera cannot take the same address.
    SimulatedCamera second(Options{GetParam(), "127.0.0.1", 0, 1.0});
    // The first camera is running at this point, so the second one's Start has to report the
    // failure. The call goes straight to Start, as StartWhenPortFree would keep trying for a
    // minute.
    EXPECT_FALSE(second.Start());

    camera_->Stop();
    EXPECT_FALSE(camera_->IsRunning());
    {
        // The port is released at once, and the open connection gets no answer any more.
        PortHolder hold;
        // Held until the end of this block. While it is bound no other camera can reply in place
        // of the stopped one, so the failed read below is due to the stop.
        ASSERT_TRUE(hold.Bound());
        EXPECT_FALSE(client_.Float("ObjectEmissivity"));
    }
    // The old connection is dead by now. It is given up before Open makes a new one to the
    // restarted camera.
    client_.Close();

    ASSERT_TRUE(StartWhenPortFree(*camera_));
    ASSERT_TRUE(client_.Open());
    // An exact comparison: the emissivity has to come back as the same double. Passed through a
    // 32-bit float it would read about 0.949999988 and fail.
    EXPECT_EQ(client_.Float("ObjectEmissivity"), 0.95);
    EXPECT_NE(client_.String("DeviceManufacturerInfo")->find(kSubstring[GetParam()]), std::string::npos);
}

TEST_P(CamsimFamily, StillSceneReadsBackAsSetInEveryPixelFormat)
{
    const int family = GetParam();
    const int w = camera_->SensorWidth(), rows = camera_->ImageRows();
    // Known temperatures under the centre spot, over a measurement area and under one pixel for the
    // pointer, on a uniform background; set while the camera runs.
    camera_->SetScene(Scene::Still(300.0)
                          .AddDisc(350.0, w / 2.0, rows / 2.0, 8.0)
                          .AddRectangle(320.0, w / 8, rows / 8, 24, 12)
                          .AddRectangle(280.0, 3 * w / 4, 3 * rows / 4, 1, 1));
    // A place in the image and the temperature it must show. The spots lie on both sides of the
    // shapes' edges, so a shape that is one pixel too large, too small or displaced is noticed.
    struct Spot {
        const char* what;
        int row, column;
        double kelvin;
    };
    // The rectangle covers 24 columns and 12 rows from its top left corner. In family 1, at 640 x
    // 480, that corner is row 60, column 80, and the last pixel inside is row 71, column 103. Row
    // 72 and column 79 are background again.
    const Spot spots[] = {
        {"centre spot", rows / 2 - 1, w / 2 + 1, 350.0},
        {"centre spot", rows / 2, w / 2 + 2, 350.0},
        {"area, top left", rows / 8, w / 8, 320.0},
        {"area, bottom right", rows / 8 + 11, w / 8 + 23, 320.0},
        {"left of the area", rows / 8, w / 8 - 1, 300.0},
        {"below the area", rows / 8 + 12, w / 8 + 23, 300.0},
        {"pointer", 3 * rows / 4, 3 * w / 4, 280.0},
        {"beside the pointer", 3 * rows / 4, 3 * w / 4 + 1, 300.0},
        {"last image pixel", rows - 1, w - 1, 300.0},
    };

    // One output format to try. In temperature-linear output a count is a fixed step in kelvin; a
    // step of 0 marks the radiometric and 8-bit formats, where no such step is used.
    struct Mode {
        const char* pixelFormat;
        const char* linearFeature; // selects temperature-linear output with value 1, or none
        double kelvinPerCount;
    };
    std::vector<Mode> modes = {{"Mono8", nullptr, 0}, {"Mono16", nullptr, 0}};
    if (family == 2)
        modes.push_back({"Mono14", nullptr, 0});
    // Last: the camera stays in temperature-linear output.
    if (family == 0 || family == 1)
        modes.push_back({"Mono16", "IRFormat", 0.1});
    if (family == 2)
        modes.push_back({"Mono14", "TemperatureLinearMode", 0.04});

    // The modes share one connection and build on the state the previous one left behind. None of
    // them switches temperature-linear output off, which is why those entries have to stay at the
    // end of the list.
    for (const Mode& m : modes) {
        SCOPED_TRACE(std::string(m.pixelFormat) + (m.linearFeature ? " temperature-linear" : ""));
        // The stream is ended before the pixel format changes, so that the next one is set up for
        // the new frame size. In the first pass there is no stream yet.
        client_.StopStream();
        ASSERT_TRUE(client_.SetString("PixelFormat", m.pixelFormat));
        if (m.linearFeature) {
            ASSERT_TRUE(client_.SetInteger(m.linearFeature, 1));
        }
        // The camera takes the features up within a poll: wait until its rendering has followed.
        const bool eightBits = std::string(m.pixelFormat) == "Mono8";
        // The sign to wait for depends on the mode. Linear output must show the exact count at the
        // centre: 350 K is 3500 at 0.1 K per count and 8750 at 0.04. For the others it is enough
        // to see whether the value fits into 8 bits.
        ASSERT_TRUE(WaitFor([&] {
            const uint32_t centre = camera_->ExpectedRawValue(rows / 2, w / 2).value_or(0);
            if (m.linearFeature)
                return centre == uint32_t(std::lround(350.0 / m.kelvinPerCount));
            return eightBits ? centre <= 255 : centre > 255;
        }));
        ASSERT_TRUE(client_.StartStream());
        const auto frame = client_.Grab();
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->pixelFormat, uint32_t(*client_.Integer("PixelFormat")));
        // Loaded after the switch, so that the constants belong to the output this frame was made
        // with.
        const ReaderInputs in = LoadReader(client_, family);
        for (const Spot& spot : spots) {
            SCOPED_TRACE(spot.what);
            const auto expected = camera_->ExpectedRawValue(spot.row, spot.column);
            ASSERT_TRUE(expected);
            // The pixel received is compared with the camera's own rendering without tolerance.
            // The lines after this one then check that rendering against the temperatures of the
            // scene, so the two checks together reach from scene to client.
            EXPECT_EQ(frame->Value(spot.row, spot.column), *expected);
            EXPECT_NEAR(camera_->ExpectedKelvin(spot.row, spot.column).value_or(0), spot.kelvin, 0.005);
            if (m.linearFeature) {
                // Rounded to the nearest count, because a quotient such as 280 / 0.04 need not
                // come out as exactly 7000 in binary. Mono8 reaches neither this branch nor the
                // next: for it the equality above is the check.
                EXPECT_EQ(*expected, uint32_t(std::lround(spot.kelvin / m.kelvinPerCount)));
            } else if (!eightBits) {
                // An independent reader with the camera's constants reads the set temperature back.
                const double count = std::abs(ReaderKelvin(in, *expected + 1) - ReaderKelvin(in, *expected));
                EXPECT_NEAR(ReaderKelvin(in, *expected), spot.kelvin, count / 2 + 0.001);
            }
        }
    }
}

// Frames of the camera's full geometry whose centre holds what the camera says it renders there.
bool IsValidFrame(const std::optional<Frame>& frame, const SimulatedCamera& camera)
{
    const int w = camera.SensorWidth(), h = camera.SensorHeight(), rows = camera.ImageRows();
    // The order of the conditions matters. The frame is tested for presence first and for size
    // before a pixel is read. Two bytes per pixel are assumed, so a Mono8 frame is not valid here.
    // If the camera has no expected value, the comparison with the empty optional is false.
    return frame && frame->width == w && frame->height == h && frame->data.size() == size_t(w) * h * 2 &&
        frame->Value(rows / 2, w / 2) == camera.ExpectedRawValue(rows / 2, w / 2);
}

bool ValidFrameWithin(CameraClient& client, const SimulatedCamera& camera, int frames)
{
    // Allows for frames that were already on their way with an older rendering and for a Grab that
    // brings nothing. Success needs one valid frame among the number given, not a whole run of
    // them.
    for (int i = 0; i < frames; ++i)
        if (IsValidFrame(client.Grab(), camera))
            return true;
    return false;
}

// Sends values no viewer should write, first through the features and then straight into the
// registers, and demands after each round that valid frames keep coming.
TEST_P(CamsimFamily, WritesBeyondTheDescriptionAreClampedOrRefusedAndFramesStayValid)
{
    const int family = GetParam();
    const int64_t w = camera_->SensorWidth(), h = camera_->SensorHeight();
    // Read before the viewer's settings are written. The start formats are the ones
    // ConfigureAsViewer writes, so this is also the format expected after each of the attempts
    // below.
    const int64_t format = camera_->PixelFormat();
    camera_->SetScene(Scene::Still(300.0).AddDisc(330.0, w / 2.0, camera_->ImageRows() / 2.0, 5.0));
    ConfigureAsViewer();
    ASSERT_TRUE(client_.StartStream());
    ASSERT_TRUE(ValidFrameWithin(client_, *camera_, 5));

    // Through the features, with the client's range checks off. Aravis itself refuses an enumeration
    // value its description does not list; whatever gets through, the camera clamps or refuses.
    client_.AllowOutOfRangeWrites();
    struct Write {
        const char* feature;
        int64_t value;
        int64_t readBack;
    };
    // The order counts. Values over the maximum end at the sensor's size, 0 and -5 end at the
    // minimum of 1, and unlisted enumeration values leave the old one in place. The last two rows
    // restore the full geometry, which the payload check and the frames after the loop rely on.
    const Write writes[] = {
        {"Width", 65536, w},
        {"Height", 32768, h},
        {"Width", 0, 1},
        {"Height", -5, 1},
        {"PixelFormat", 0x12345678, format},
        {"IRFormat", 7, 0},
        {"Width", w, w},
        {"Height", h, h},
    };
    for (const Write& c : writes) {
        // A false result is accepted for the two enumerations, which the client may refuse before
        // anything is sent. What counts in either case is the value read back.
        const bool written = client_.SetInteger(c.feature, c.value);
        EXPECT_TRUE(written || std::string(c.feature) == "PixelFormat" || std::string(c.feature) == "IRFormat")
            << c.feature << " " << c.value;
        EXPECT_EQ(client_.Integer(c.feature), c.readBack) << c.feature << " " << c.value;
    }
    EXPECT_EQ(client_.Integer("PayloadSize"), w * h * 2);
    EXPECT_TRUE(ValidFrameWithin(client_, *camera_, 20));

    // Straight to the registers, past the features: 65536 x 32768 x 2 bytes wraps to 0 in the
    // fake camera's 32-bit size check, so frames are filled for it. Written over and over for a
    // while, so that frames are filled while the camera still holds it; then the camera puts its
    // registers right and streams on. Between the two writes the geometry is too large for the
    // frame the fake camera sized at the start, which it cannot fill and complains about (GLib
    // criticals on its sending thread) until the registers are right again.
    std::optional<support::GlibCriticalsAllowed> hostile(std::in_place);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        // 0x104 holds the height and 0x100 the width, as the check further down shows. The camera
        // may correct them at any time, hence the repeated writing for 300 ms.
        ASSERT_TRUE(client_.WriteRegister(0x104, 32768));
        ASSERT_TRUE(client_.WriteRegister(0x100, 65536));
    }
    ASSERT_TRUE(client_.WriteRegister(0x128, 0xDEADBEEF));
    // The correction comes from the camera on its own, without a write by the client. The three
    // registers must be right in the same pass, so a half-corrected state does not end the wait.
    EXPECT_TRUE(WaitFor([&] {
        return client_.ReadRegister(0x100) == uint32_t(w) && client_.ReadRegister(0x104) == uint32_t(h) &&
            client_.ReadRegister(0x128) == uint32_t(format);
    }));
    EXPECT_TRUE(ValidFrameWithin(client_, *camera_, 20)) << "family " << family;
    // Ended only after a valid frame has been received, when the sending thread has a geometry it
    // can fill again.
    hostile.reset();
    EXPECT_TRUE(camera_->IsRunning());
}

// Runs each CamsimFamily test four times and names the runs Family0 to Family3, so a failure shows
// its family.
INSTANTIATE_TEST_SUITE_P(Families, CamsimFamily, ::testing::Values(0, 1, 2, 3),
    [](const auto& info) { return "Family" + std::to_string(info.param); });

// --- Features that react ---

class CamsimCamera : public ::testing::Test {
protected:
    // Returns a bool because an ASSERT needs a function without a result, so callers wrap the call
    // in ASSERT_TRUE. The client is opened only if the camera started. To serve a second camera in
    // one test, call TearDown and reset camera_ first, so that the port is free.
    [[nodiscard]] bool Serve(int family, double triggerHz = 4.0, bool messageChannel = true)
    {
        Options options{family, "127.0.0.1", 0, triggerHz};
        options.messageChannel = messageChannel;
        camera_ = std::make_unique<SimulatedCamera>(options);
        return StartWhenPortFree(*camera_) && client_.Open();
    }
    // Tests that go through several cameras call this themselves, and GoogleTest calls it once
    // more at the end. It therefore has to cope with a client already closed and a camera already
    // gone.
    void TearDown() override
    {
        client_.Close();
        if (camera_)
            camera_->Stop();
    }

    // Mean frame period over a few frames, from the camera's own time stamps.
    double MeanPeriodMs(int frames)
    {
        // The frame that starts the measurement is grabbed on top of the number asked for. Six
        // periods need seven frames: at 30 Hz they span 200 ms, and 200 / 6 gives 33.3 ms. The
        // number of frames must be above 0. A failed Grab marks the test as failed and leaves the
        // last stamp as it was.
        auto first = client_.Grab();
        EXPECT_TRUE(first);
        uint64_t last = first ? first->timestampNs : 0;
        const uint64_t start = last;
        for (int i = 0; i < frames; ++i) {
            auto f = client_.Grab();
            EXPECT_TRUE(f);
            if (f)
                last = f->timestampNs;
        }
        return double(last - start) / frames / 1e6;
    }

    std::unique_ptr<SimulatedCamera> camera_;
    CameraClient client_;
};

TEST_F(CamsimCamera, FrameRateFeatureChangesTheFramePeriod)
{
    ASSERT_TRUE(Serve(0));
    ASSERT_TRUE(client_.SetString("PixelFormat", "Mono16"));
    ASSERT_TRUE(client_.SetInteger("IRFrameRate", 1)); // 30 Hz
    ASSERT_TRUE(client_.StartStream());
    // Left out of the measurement, so that the irregular start of the stream does not count as a
    // period.
    client_.Grab();
    const double fast = MeanPeriodMs(6);
    ASSERT_TRUE(client_.SetInteger("IRFrameRate", 4)); // 7.5 Hz
    // Two frames are let go because the new rate takes effect a little after the write. One period
    // of 33 ms among the four measured would pull the mean well below 133 ms.
    client_.Grab();
    client_.Grab();
    const double slow = MeanPeriodMs(4);
    // Frames leave on period boundaries; the margins allow one missed boundary on a busy machine.
    EXPECT_NEAR(fast, 1000.0 / 30, 12.0);
    EXPECT_NEAR(slow, 1000.0 / 7.5, 40.0);
    // A value the family does not list is refused.
    EXPECT_FALSE(client_.SetInteger("IRFrameRate", 6));
}

// A rate asked for at start is the camera's own setting: its rate feature names the listed rate
// nearest to it, and a listed rate is what it streams.
TEST_F(CamsimCamera, StartRateSetsTheRateFeature)
{
    struct Case {
        int family;
        double fps;
        const char* feature;
        int64_t value;
    };
    // The pairs cover both rules. 15.0 is a rate that is streamed as asked, while 6.0 and 200.0
    // show the choice of the nearest one. Family 2 names its rate in "SensorVideoStandard" and not
    // in "IRFrameRate".
    for (const Case& c :
        {Case{0, 15.0, "IRFrameRate", 2}, Case{1, 6.0, "IRFrameRate", 4}, Case{2, 60.0, "SensorVideoStandard", 4},
            Case{3, 200.0, "IRFrameRate", 7}, Case{3, 60.0, "IRFrameRate", 1}}) {
        SCOPED_TRACE(c.fps);
        Options options{c.family, "127.0.0.1", c.fps, 4.0};
        camera_ = std::make_unique<SimulatedCamera>(options);
        ASSERT_TRUE(StartWhenPortFree(*camera_));
        ASSERT_TRUE(client_.Open());
        EXPECT_EQ(client_.Integer(c.feature), c.value);
        // One family is enough to show that the rate is also what is streamed: 1000 / 15 is 66.7
        // ms, and 20 ms of slack stays clear of the periods at 30 Hz and 7.5 Hz.
        if (c.family == 0) {
            ASSERT_TRUE(client_.SetString("PixelFormat", "Mono16"));
            ASSERT_TRUE(client_.StartStream());
            client_.Grab();
            EXPECT_NEAR(MeanPeriodMs(4), 1000.0 / 15, 20.0);
        }
        // The next camera needs the same address and port, so this one has to be stopped before
        // the loop goes on.
        TearDown();
        camera_.reset();
    }
}

// A family-2 camera may lack its temperature-linear mode and its offset "O": it streams all the
// same, with the constants it keeps to itself.
TEST_F(CamsimCamera, FamilyTwoWithoutLinearModeOrOffset)
{
    Options options{2, "127.0.0.1", 0, 4.0};
    // Both switches are off, so the two features are missing from the description. LoadReader
    // would fail without "O", which is why the test below compares with the camera's own expected
    // values.
    options.familyTwo = {false, false};
    options.scene = Scene::Still(300.0);
    camera_ = std::make_unique<SimulatedCamera>(options);
    ASSERT_TRUE(StartWhenPortFree(*camera_));
    ASSERT_TRUE(client_.Open());
    EXPECT_FALSE(client_.Integer("TemperatureLinearMode"));
    EXPECT_FALSE(client_.Float("O"));
    // Shows that the two empty results above come from missing features and not from a broken
    // connection.
    EXPECT_TRUE(client_.Float("B"));
    // The quotes are part of the search text, so a longer name that merely contains this one does
    // not match.
    EXPECT_EQ(camera_->GenicamXml().find("\"TemperatureLinearMode\""), std::string::npos);
    ASSERT_TRUE(client_.SetString("PixelFormat", "Mono14"));
    ASSERT_TRUE(client_.StartStream());
    const auto frame = client_.Grab();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Pixel(10, 10), *camera_->ExpectedRawValue(10, 10));
    EXPECT_NEAR(*camera_->ExpectedKelvin(10, 10), 300.0, 0.01);
}

// The camera counts what it sends: every frame, and those whose status block flags an event.
TEST_F(CamsimCamera, CountsTheFramesAndFlaggedEventsItSends)
{
    ASSERT_TRUE(Serve(0, 7.0));
    ASSERT_TRUE(client_.SetString("PixelFormat", "Mono16"));
    // Opening the client and setting features sends no frames, so the counters start from zero and
    // need no baseline.
    EXPECT_EQ(camera_->FramesSent(), SentFrames{});
    ASSERT_TRUE(client_.StartStream());
    SentFrames seen;
    const size_t status = size_t(camera_->SensorWidth()) * camera_->ImageRows() * 2;
    // Counts on the client's side what the camera counts on its own. An event is bit 0 of the
    // input's byte in the status block, the same bytes the trailer test reads.
    const auto take = [&](const Frame& f) {
        ++seen.frames;
        seen.input1Events += f.data[status + 2] & 1;
        seen.input2Events += f.data[status + 3] & 1;
    };
    for (int i = 0; i < 40; ++i) {
        const auto frame = client_.Grab();
        ASSERT_TRUE(frame);
        take(*frame);
    }
    // Stops the camera but keeps the stream, so frames still under way can be collected. The loop
    // below ends at the first 500 ms without a frame; the camera's counters are read only after
    // that, when both sides have come to rest.
    ASSERT_TRUE(client_.Execute("AcquisitionStop"));
    while (const auto frame = client_.Grab(500))
        take(*frame);
    EXPECT_GT(seen.input1Events, 0u);
    EXPECT_GT(seen.input2Events, 0u);
    // Exact when every frame arrived; a busy machine can drop some on the client's side (the
    // stream counts them), and a flagged edge may be among them.
    const SentFrames sent = camera_->FramesSent();
    const uint64_t lost = client_.LostFrames();
    EXPECT_EQ(sent.frames, seen.frames + lost);
    for (const auto& [flagged, counted] :
        {std::pair{sent.input1Events, seen.input1Events}, std::pair{sent.input2Events, seen.input2Events}}) {
        // The client cannot have seen more events than were flagged, and each lost frame can hide
        // one per input. With 11 flagged and 2 lost, 9 seen is still right and 8 is not.
        EXPECT_LE(counted, flagged);
        EXPECT_GE(counted + lost, flagged);
    }
}

TEST_F(CamsimCamera, TemperatureLinearFormatsDecodeToTheScene)
{
    struct Case {
        int family;
        const char* feature; // what selects the format
        int64_t value;
        const char* resolutionFeature;
        int64_t resolution;
        double kelvinPerCount;
    };
    // The family-2 rows show that the resolution's value is a choice and not a size: 1 stands for
    // 0.04 K per count and 0 for 0.4 K.
    const Case cases[] = {
        {0, "IRFormat", 1, nullptr, 0, 0.1},
        {0, "IRFormat", 2, nullptr, 0, 0.01},
        {1, "IRFormat", 2, nullptr, 0, 0.01},
        {2, "TemperatureLinearMode", 1, "TemperatureLinearResolution", 1, 0.04},
        {2, "TemperatureLinearMode", 1, "TemperatureLinearResolution", 0, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + " family " + std::to_string(c.family) + " K/count " +
            std::to_string(c.kelvinPerCount));
        ASSERT_TRUE(Serve(c.family));
        // Written before the mode is switched on, so linear output begins with the right step.
        // Families 0 and 1 choose the step through "IRFormat" itself and have no second feature to
        // set.
        if (c.resolutionFeature) {
            ASSERT_TRUE(client_.SetInteger(c.resolutionFeature, c.resolution));
        }
        ASSERT_TRUE(client_.SetInteger(c.feature, c.value));
        ASSERT_TRUE(client_.StartStream());
        const int rows = camera_->ImageRows();
        // The switch lands within a few frames.
        bool linear = false;
        // Frames rendered before the switch may still arrive, so up to ten are looked at. A
        // radiometric count multiplied by the step would have to land by chance within the
        // tolerance to be mistaken for a linear one.
        for (int i = 0; i < 10 && !linear; ++i) {
            const auto frame = client_.Grab();
            ASSERT_TRUE(frame);
            const double centre = frame->Centre(rows) * c.kelvinPerCount;
            // One count of slack plus 0.1 K: 0.5 K at the coarsest step and 0.11 K at the finest.
            linear = std::abs(centre - kHotKelvin) <= c.kelvinPerCount + 0.1;
            if (linear) {
                EXPECT_NEAR(frame->Pixel(3, 3) * c.kelvinPerCount, kBackgroundKelvin, 1.0 + c.kelvinPerCount);
            }
        }
        EXPECT_TRUE(linear);
        TearDown();
        camera_.reset();
    }
}

TEST_F(CamsimCamera, CalibrationCasesListLimitsAndSwitchConstants)
{
    ASSERT_TRUE(Serve(1));
    ASSERT_EQ(client_.Integer("NumCases"), 3);
    std::vector<bool> enabled;
    for (int i = 0; i < 3; ++i) {
        // "QueryCase" selects which case the limits and the enabled flag describe. It leaves the
        // case in use alone, which "CurrentCase" sets.
        ASSERT_TRUE(client_.SetInteger("QueryCase", i));
        EXPECT_EQ(client_.Float("QueryCaseLowLimit"), kCases[i].lowKelvin);
        EXPECT_EQ(client_.Float("QueryCaseHighLimit"), kCases[i].highKelvin);
        enabled.push_back(*client_.Boolean("QueryCaseEnabled"));
    }
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true}));

    // Kept for comparison, because the constants follow the case a little after the write. The
    // wait ends as soon as R differs, so case 2 must have another R than the case the camera
    // starts with.
    const double r0 = *client_.Float("R");
    ASSERT_TRUE(client_.SetInteger("CurrentCase", 2));
    EXPECT_TRUE(WaitFor([&] { return client_.Float("R") != r0; }));
    EXPECT_EQ(client_.Float("R"), kCases[2].R);
    EXPECT_EQ(client_.Integer("J0"), kCases[2].J0);

    // The frame follows the new constants: a reader with them still reads the scene.
    ASSERT_TRUE(client_.SetInteger("Height", 483));
    ASSERT_TRUE(client_.StartStream());
    // The first frame is let go, and the one after it is measured. 480 in the check below is the
    // number of image rows, as 3 of the 483 lines are trailer.
    client_.Grab();
    const auto frame = client_.Grab();
    ASSERT_TRUE(frame);
    EXPECT_NEAR(ReaderKelvin(LoadReader(client_, 1), frame->Centre(480)), kHotKelvin, 0.3);

    // The disabled case is refused: the camera stays on case 2.
    ASSERT_TRUE(client_.SetInteger("CurrentCase", 1));
    // The write itself succeeds. The refusal shows in the feature, which has to read 2 again, and
    // in R, which has to stay that of case 2.
    EXPECT_TRUE(WaitFor([&] { return client_.Integer("CurrentCase") == 2; }));
    EXPECT_EQ(client_.Float("R"), kCases[2].R);
}

TEST_F(CamsimCamera, GainModeChangesConstantsAfterADelayAndOffsetFollowsOInt)
{
    ASSERT_TRUE(Serve(2));
    // Tests bit 1 alone and leaves the other option bits open. A failed read counts as 0 and
    // fails.
    EXPECT_EQ(client_.Integer("CameraOptions").value_or(0) & 2, 2);
    EXPECT_EQ(client_.Integer("R"), kHighGain.R);
    ASSERT_TRUE(client_.SetInteger("SensorGainMode", 1));
    // Not at once: the camera takes a moment to load the low-gain constants.
    EXPECT_EQ(client_.Integer("R"), kHighGain.R);
    // R is the sign that the low-gain constants are loaded. B and O are read right after it
    // without a wait of their own, so the camera has to change the three together.
    EXPECT_TRUE(WaitFor([&] { return client_.Integer("R") == kLowGain.R; }));
    EXPECT_EQ(client_.Float("B"), kLowGain.B);
    EXPECT_EQ(client_.Float("O"), double(kLowGain.offset));

    // The offset is written as a whole number through "OInt" and read as a float through "O". The
    // second follows the first after a short time, so it is waited for.
    ASSERT_TRUE(client_.SetInteger("OInt", -12));
    EXPECT_TRUE(WaitFor([&] { return client_.Float("O") == -12.0; }));
    // Each gain mode keeps its own offset.
    ASSERT_TRUE(client_.SetInteger("SensorGainMode", 2));
    EXPECT_TRUE(WaitFor([&] { return client_.Integer("R") == kHighGain.R; }));
    // The -12 was written in low gain and must not show here. Going back to low gain then has to
    // bring it up again, which proves that it was stored and not just overwritten.
    EXPECT_EQ(client_.Integer("OInt"), kHighGain.offset);
    ASSERT_TRUE(client_.SetInteger("SensorGainMode", 1));
    EXPECT_TRUE(WaitFor([&] { return client_.Integer("R") == kLowGain.R; }));
    EXPECT_EQ(client_.Integer("OInt"), -12);
}

TEST_F(CamsimCamera, PortsSelectInputsAndOutputsIndependently)
{
    ASSERT_TRUE(Serve(0, 5.0));
    // Outputs on ports 2 and 3 keep their own state and configuration.
    ASSERT_TRUE(client_.SetInteger("CurrentPort", 2));
    // "CurrentIOConfig" and "CurrentIOState" refer to the port selected last, so each access
    // depends on the "CurrentPort" written before it. Configuration 0 lets the output be driven.
    ASSERT_TRUE(client_.SetInteger("CurrentIOConfig", 0));
    ASSERT_TRUE(client_.SetInteger("CurrentIOState", 1));
    ASSERT_TRUE(client_.SetInteger("CurrentPort", 3));
    // Port 3 still reads 0 although port 2 was just set to 1. The return to port 2 shows that its
    // state survived the change of port.
    EXPECT_EQ(client_.Integer("CurrentIOState"), 0);
    ASSERT_TRUE(client_.SetInteger("CurrentPort", 2));
    EXPECT_EQ(client_.Integer("CurrentIOState"), 1);
    EXPECT_FALSE(client_.SetInteger("CurrentPort", 4));

    // Inputs on ports 0 and 1 follow the trigger signals (5 Hz): both levels are seen.
    for (int port : {0, 1}) {
        std::set<int64_t> seen;
        // The port is selected and its level read in each round until two different values have
        // been seen. A failed read enters the set as -1, which ends the wait but fails the
        // comparison below.
        EXPECT_TRUE(WaitFor([&] {
            client_.SetInteger("CurrentPort", port);
            seen.insert(client_.Integer("CurrentIOState").value_or(-1));
            return seen.size() >= 2;
        }));
        EXPECT_EQ(seen, (std::set<int64_t>{0, 1})) << "port " << port;
    }
}

// The outputs' history: each switch once, in order, stamped at the poll that saw it; an output
// that is not configured general purpose is not driven.
TEST_F(CamsimCamera, OutputHistoryRecordsEachSwitchOfEachOutput)
{
    ASSERT_TRUE(Serve(1));
    // Taken before the first write, so it is a lower limit for the time of the first switch.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(client_.SetInteger("CurrentPort", 3));
    ASSERT_TRUE(client_.SetInteger("CurrentIOState", 1));
    // Each switch is waited for before the next write. The camera looks at its outputs in polls,
    // and two writes between two polls would leave no trace.
    ASSERT_TRUE(WaitFor([&] { return camera_->OutputHistory().size() == 1; }));
    ASSERT_TRUE(client_.SetInteger("CurrentIOState", 0));
    ASSERT_TRUE(WaitFor([&] { return camera_->OutputHistory().size() == 2; }));
    ASSERT_TRUE(client_.SetInteger("CurrentPort", 2));
    ASSERT_TRUE(client_.SetInteger("CurrentIOConfig", 2)); // disabled: high drives nothing
    ASSERT_TRUE(client_.SetInteger("CurrentIOState", 1));
    // The state was already high, so enabling the output is what switches it on. This gives the
    // third entry; the write of the state while it was disabled gives none.
    ASSERT_TRUE(client_.SetInteger("CurrentIOConfig", 0));
    ASSERT_TRUE(WaitFor([&] { return camera_->OutputHistory().size() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // nothing more comes
    const std::vector<OutputChange> history = camera_->OutputHistory();
    // Fatal on failure, because the entries are accessed by index below. Outputs are numbered from
    // 1: port 3 is output 2 and port 2 is output 1.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].output, 2);
    EXPECT_TRUE(history[0].on);
    EXPECT_EQ(history[1].output, 2);
    EXPECT_FALSE(history[1].on);
    EXPECT_EQ(history[2].output, 1);
    EXPECT_TRUE(history[2].on);
    EXPECT_LE(before, history[0].time);
    EXPECT_LE(history[0].time, history[1].time);
    EXPECT_LE(history[1].time, history[2].time);
}

// Family 2 has no port selection: its one output is driven by "UserOutputValue" and appears in the
// history as output 1.
TEST_F(CamsimCamera, FamilyTwoOutputHistoryFollowsUserOutputValue)
{
    ASSERT_TRUE(Serve(2));
    ASSERT_TRUE(client_.SetBoolean("UserOutputValue", true));
    ASSERT_TRUE(WaitFor([&] { return camera_->OutputHistory().size() == 1; }));
    ASSERT_TRUE(client_.SetBoolean("UserOutputValue", false));
    ASSERT_TRUE(WaitFor([&] { return camera_->OutputHistory().size() == 2; }));
    const std::vector<OutputChange> history = camera_->OutputHistory();
    EXPECT_EQ(history[0].output, 1);
    EXPECT_TRUE(history[0].on);
    EXPECT_FALSE(history[1].on);
}

// Without a message channel the trigger counters count in registers.
TEST_F(CamsimCamera, EventCountersCountOnceProgrammed)
{
    // A counter feature and the settings that make it count. The pairs are written in the order
    // given, as texts.
    struct Case {
        int family;
        const char* counter;
        std::vector<std::pair<const char*, const char*>> program;
    };
    // For family 2 the first variable is an input and the second is Zero, joined by Or, so the
    // result follows the input alone. Family 3 gets its equation in the loop below, as it has to
    // be applied by a command.
    const Case cases[] = {
        {2, "PLC_Interrupt_FIFO0_IRQ_mask",
            {{"PLC_Q7_Variable0", "PLC_I0"}, {"PLC_Q7_Operator0", "Or"}, {"PLC_Q7_Variable1", "Zero"},
                {"EventSelector", "PLC_Interrupt_FIFO0_Q7"}, {"EventNotification", "GigEVisionEvent"}}},
        {3, "PlcEventQueueLutInputs", {{"EventSelector", "PlcEventQueue0"}, {"EventNotification", "On"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        // Triggers at 10 Hz, so the 250 ms pause below spans more than two periods. If the counter
        // ran without being programmed, that would be enough for it to move.
        ASSERT_TRUE(Serve(c.family, 10.0, false));
        EXPECT_EQ(client_.ReadRegister(0x0900), 0u) << "no message channel";
        std::this_thread::sleep_for(std::chrono::milliseconds(250)); // no event may be counted meanwhile
        EXPECT_EQ(client_.Integer(c.counter), 0) << "counts before the event is programmed";
        for (const auto& [feature, value] : c.program)
            ASSERT_TRUE(client_.SetString(feature, value)) << feature;
        if (c.family == 3) {
            ASSERT_TRUE(client_.SetString("PlcEquation2", "event0=GpioIn1"));
            ASSERT_TRUE(client_.Execute("PlcEquationApply"));
        }
        // Holds the different counter values seen. Three of them mean at least two changes, and a
        // failed read adds just 0, the value the counter starts from.
        std::set<int64_t> values;
        EXPECT_TRUE(WaitFor([&] {
            values.insert(client_.Integer(c.counter).value_or(0));
            return values.size() >= 3;
        }));
        EXPECT_GE(values.size(), 3u) << "the counter changes with each event";
        if (c.family == 3) {
            for (int64_t v : values) {
                // Input 1 sets bit 2 and input 2 sets bit 3, which together make the mask 0xC. A
                // value of 0 is accepted because the register can be read before the first event.
                EXPECT_TRUE(v == 0 || (v & 0xC) != 0) << "an event flags input 1 or 2: " << v;
            }
        }
        TearDown();
        camera_.reset();
    }
}

// The host side of a message channel, programmed by hand.
class Host {
public:
    // Binds to port 0 on loopback, which lets the system pick a free port, and asks for the number
    // afterwards. The receive timeout of 300000 microseconds is the time a test spends wherever it
    // expects nothing to arrive.
    Host()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
        timeval t{0, 300000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    }
    ~Host() { ::close(fd_); }
    // The next datagram within 300 ms, and the port it came from.
    std::optional<std::vector<uint8_t>> Receive(uint16_t* from = nullptr)
    {
        // Larger than the largest UDP datagram, so nothing is cut off and the size returned is the
        // size sent.
        std::vector<uint8_t> b(65536);
        sockaddr_in a{};
        socklen_t length = sizeof a;
        const ssize_t n = ::recvfrom(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), &length);
        // The timeout ends here too and gives an empty result. A datagram of length zero would
        // give an empty vector instead, so the two can be told apart.
        if (n < 0)
            return std::nullopt;
        b.resize(size_t(n));
        if (from)
            *from = ntohs(a.sin_port);
        return b;
    }
    void Acknowledge(uint16_t to, uint16_t requestId)
    {
        // A GVCP acknowledgement without a body: status 0, command 0x00C3, length 0 and the
        // request id, high byte first. The camera matches the reply by that id, so it has to be
        // the one from the event received.
        const uint8_t ack[8] = {0, 0, 0x00, 0xC3, 0, 0, uint8_t(requestId >> 8), uint8_t(requestId)};
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(to);
        ::sendto(fd_, ack, sizeof ack, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // In host byte order, ready to be written to a port register of the camera.
    uint16_t port = 0;

private:
    int fd_ = -1;
};

// Reads network byte order, as in the GVCP header: bytes 00 C2 give 0x00C2. U16 above would make
// 0xC200 of them.
uint16_t Be16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

TEST_F(CamsimCamera, SendsEventsOnTheMessageChannelUntilAcknowledged)
{
    // At 0.001 Hz a trigger period lasts 1000 s, which leaves the events to PulseInput. The counts
    // below depend on that, as they are compared exactly.
    ASSERT_TRUE(Serve(3, 0.001));
    EXPECT_EQ(client_.ReadRegister(0x0900), 1u);
    ASSERT_TRUE(client_.SetString("EventSelector", "PlcEventQueue0"));
    ASSERT_TRUE(client_.SetString("EventNotification", "On"));
    EXPECT_EQ(camera_->PulseInput(0, 1), 0) << "no channel open: the event is lost";

    Host host;
    ASSERT_TRUE(client_.WriteRegister(0x0B10, INADDR_LOOPBACK));
    ASSERT_TRUE(client_.WriteRegister(0x0B14, 100)); // ms before sending again
    ASSERT_TRUE(client_.WriteRegister(0x0B18, 2));   // times it sends again
    // The port is written last because it opens the channel. By then the destination address, the
    // waiting time and the number of repetitions have to be in place.
    ASSERT_TRUE(client_.WriteRegister(0x0B00, host.port));

    // Input 2: bit 3 in the data the description puts "PlcEventQueueLutInputs" on.
    ASSERT_EQ(camera_->PulseInput(1, 1), 1);
    uint16_t from = 0;
    const auto first = host.Receive(&from);
    ASSERT_TRUE(first);
    // An 8-byte header and a body of 20 bytes, the length the header states at byte 4. Fatal on
    // failure, because the bytes are read by position from here on.
    ASSERT_EQ(first->size(), 28u);
    EXPECT_EQ((*first)[0], 0x42);
    EXPECT_EQ((*first)[1] & 0x01, 0x01) << "asks for an acknowledgement";
    EXPECT_EQ(Be16(first->data() + 2), 0x00C2);
    EXPECT_EQ(Be16(first->data() + 4), 20);
    const uint16_t requestId = Be16(first->data() + 6);
    // GVCP does not use 0 as a request id, so the camera's counter has to skip it.
    EXPECT_NE(requestId, 0);
    EXPECT_EQ(Be16(first->data() + 10), 0x9020);
    // U32 reads little-endian, so the big-endian bytes 00 00 00 08 come out as 0x08000000.
    EXPECT_EQ(U32(first->data() + 24), 0x08000000u) << "big-endian 8";
    EXPECT_EQ(client_.ReadRegister(0x0B1C), from) << "the source port it announces";
    const std::string xml = camera_->GenicamXml();
    EXPECT_NE(xml.find("<EventID>9020</EventID>"), std::string::npos);

    // Not acknowledged: sent twice more with the same request id, then given up.
    for (int retry = 0; retry < 2; ++retry) {
        const auto again = host.Receive();
        ASSERT_TRUE(again) << "retry " << retry;
        // The comparison covers the whole datagram, request id included. A host can thus recognise
        // a repetition and count the event once.
        EXPECT_EQ(*again, *first);
    }
    // Waits 300 ms, three times the 100 ms between repetitions, so a third one would be seen. It
    // also gives the camera time to give the event up before the counters are read.
    EXPECT_FALSE(host.Receive());
    EventCounts counts = camera_->GetEventCounts();
    // An event counts as sent once, however often it is repeated. The two repetitions have a
    // counter of their own.
    EXPECT_EQ(counts.sent, 1u);
    EXPECT_EQ(counts.retransmissions, 2u);
    EXPECT_EQ(counts.unacknowledged, 1u);

    // Acknowledged: sent once. A burst goes out one after the other, each with its own request id.
    ASSERT_EQ(camera_->PulseInput(0, 3), 3);
    std::set<uint16_t> ids;
    for (int i = 0; i < 3; ++i) {
        const auto event = host.Receive();
        ASSERT_TRUE(event) << i;
        EXPECT_EQ(U32(event->data() + 24), 0x04000000u) << "input 1: big-endian 4";
        ids.insert(Be16(event->data() + 6));
        // Answered at once, because after 100 ms the camera would send the same event again and
        // the loop would take it for the next one. The reply goes to the port the first event came
        // from.
        host.Acknowledge(from, Be16(event->data() + 6));
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_FALSE(host.Receive());
    counts = camera_->GetEventCounts();
    // One unacknowledged event from input 2 and three acknowledged ones from input 1. The number
    // of repetitions is still 2, so none of the three was sent twice.
    EXPECT_EQ(counts.sent, 4u);
    EXPECT_EQ(counts.sentPerInput[0], 3u);
    EXPECT_EQ(counts.sentPerInput[1], 1u);
    EXPECT_EQ(counts.retransmissions, 2u);
    EXPECT_EQ(counts.waiting, 0u);
    EXPECT_TRUE(WaitFor([&] { return client_.Integer("SimulatorEventsSent") == 4; }, std::chrono::milliseconds(1000)));

    // Closed by the client: events are lost again.
    ASSERT_TRUE(client_.WriteRegister(0x0B00, 0));
    EXPECT_EQ(camera_->PulseInput(0, 1), 0);
    // One event before the channel was opened and one after it was closed.
    EXPECT_EQ(camera_->GetEventCounts().lost, 2u);
}

TEST_F(CamsimCamera, WindowedFramesHaveExactlyTheirLinesAndNoTrailer)
{
    ASSERT_TRUE(Serve(1));
    // Windowing is chosen first, and the height then has to match the window. With both set, the
    // frame consists of image lines alone.
    ASSERT_TRUE(client_.SetInteger("IRWindowing", 2));
    ASSERT_TRUE(client_.SetInteger("Height", 120));
    ASSERT_TRUE(client_.StartStream());
    client_.Grab();
    const auto frame = client_.Grab();
    ASSERT_TRUE(frame);
    // 640 * 120 * 2 = 153600 bytes. Trailer lines added to the window would make the frame longer.
    ASSERT_EQ(frame->data.size(), size_t(640 * 120 * 2));
    EXPECT_NEAR(ReaderKelvin(LoadReader(client_, 1), frame->Centre(120)), kHotKelvin, 0.3);
    // The last line is image (background), not a record.
    EXPECT_NEAR(ReaderKelvin(LoadReader(client_, 1), frame->Pixel(119, 5)), kBackgroundKelvin, 1.0);
}

TEST_F(CamsimCamera, FlipValueSendsTheImageRotated)
{
    ASSERT_TRUE(Serve(3));
    ASSERT_TRUE(client_.SetInteger("Height", 770));
    ASSERT_TRUE(client_.StartStream());
    // The background is half a kelvin cooler at the top than at the bottom.
    auto topMinusBottom = [&] {
        const auto frame = client_.Grab();
        EXPECT_TRUE(frame);
        if (!frame)
            return 0;
        // Both rows lie inside the image, at the same column near the edge where there is
        // background. The counts are made signed before the subtraction, as the difference may be
        // negative. A missing frame gives 0, which meets neither of the two conditions below.
        return int(frame->Pixel(2, 3)) - int(frame->Pixel(765, 3));
    };
    EXPECT_LT(topMinusBottom(), -20);
    ASSERT_TRUE(client_.SetInteger("FlipValue", 1));
    EXPECT_TRUE(WaitFor([&] { return topMinusBottom() > 20; }));
}

TEST_F(CamsimCamera, ReportsWhatTestsSetBeyondItsDescriptionAndStreamsOn)
{
    ASSERT_TRUE(Serve(0));
    camera_->SetScene(Scene::Still(300.0).AddDisc(330.0, 160.0, 120.0, 5.0));
    ASSERT_TRUE(client_.StartStream());
    ASSERT_TRUE(ValidFrameWithin(client_, *camera_, 5));

    // A camera that reports a geometry it cannot send: 65536 x 32768 x 2 bytes does not fit 32 bits.
    struct Report {
        const char* feature;
        int64_t value;
    };
    // These values are set on the camera object and not by the client, so they are reported as
    // they are. The same numbers written by a client are clamped or refused in the test of the
    // families.
    const Report reports[] = {{"Width", 65536}, {"Height", 32768}, {"PixelFormat", 0x12345678}, {"IRFormat", 7}};
    for (const Report& r : reports) {
        ASSERT_TRUE(camera_->SetInteger(r.feature, r.value)) << r.feature;
        EXPECT_EQ(camera_->GetInteger(r.feature), r.value) << r.feature;
        EXPECT_EQ(client_.Integer(r.feature), r.value) << r.feature;
    }
    // Bits 16 to 23 of a pixel format hold the bits per pixel: 0x34 is 52. The expected size is
    // 65536 * 32768 * 52 / 8 = 13958643712 bytes, far beyond 32 bits, hence the 64-bit product.
    EXPECT_EQ(client_.Integer("PayloadSize"), int64_t(65536) * 32768 * ((0x12345678 >> 16) & 0xFF) / 8);
    // A payload size set here replaces the calculated one, even when it is 0. The -1 further down
    // ends that, and the size is calculated from the geometry again.
    ASSERT_TRUE(camera_->SetInteger("PayloadSize", 0));
    EXPECT_EQ(client_.Integer("PayloadSize"), 0);
    EXPECT_EQ(camera_->GetInteger("PayloadSize"), 0);
    // It goes on sending what it sent.
    EXPECT_TRUE(ValidFrameWithin(client_, *camera_, 5));

    // Values it can take end the reports.
    ASSERT_TRUE(camera_->SetInteger("Width", 320));
    ASSERT_TRUE(camera_->SetInteger("Height", 246));
    ASSERT_TRUE(camera_->SetInteger("PixelFormat", 0x01100007)); // Mono16
    ASSERT_TRUE(camera_->SetInteger("IRFormat", 0));
    ASSERT_TRUE(camera_->SetInteger("PayloadSize", -1));
    EXPECT_EQ(client_.Integer("Width"), 320);
    EXPECT_EQ(client_.Integer("Height"), 246);
    EXPECT_EQ(client_.String("PixelFormat"), "Mono16");
    EXPECT_EQ(client_.Integer("IRFormat"), 0);
    EXPECT_EQ(client_.Integer("PayloadSize"), 320 * 246 * 2);
}

TEST_F(CamsimCamera, SceneChangesWhileStreamingAndFollowsTheFlip)
{
    ASSERT_TRUE(Serve(3));
    const int w = camera_->SensorWidth(), rows = camera_->ImageRows();
    camera_->SetScene(Scene::Still(300.0).AddRectangle(320.0, 10, 20, 30, 15));
    // Set before the stream starts, so the wait below watches the camera's rendering and not the
    // frames.
    ASSERT_TRUE(client_.SetInteger("FlipValue", 1));
    // Sent rotated by 180 degrees: the rectangle's top-left pixel arrives at the bottom right.
    const int row = rows - 1 - 20, column = w - 1 - 10;
    ASSERT_TRUE(WaitFor([&] { return std::abs(camera_->ExpectedKelvin(row, column).value_or(0) - 320.0) < 0.005; }));
    // The place where the rectangle was put shows background now, so the image was turned and not
    // merely given a second copy.
    EXPECT_NEAR(camera_->ExpectedKelvin(20, 10).value_or(0), 300.0, 0.005);
    ASSERT_TRUE(client_.StartStream());
    const auto frame = client_.Grab();
    ASSERT_TRUE(frame);
    const ReaderInputs in = LoadReader(client_, 3);
    EXPECT_EQ(frame->Pixel(row, column), camera_->ExpectedRawValue(row, column));
    EXPECT_NEAR(ReaderKelvin(in, frame->Pixel(row, column)), 320.0, 0.05);
    EXPECT_NEAR(ReaderKelvin(in, frame->Pixel(20, 10)), 300.0, 0.05);

    // A new scene shows within a few frames.
    camera_->SetScene(Scene::Still(310.0));
    // The new scene has one temperature all over, so the flip makes no difference to the value
    // wanted.
    const auto wanted = camera_->ExpectedRawValue(row, column);
    ASSERT_TRUE(wanted);
    // The old and the new value must differ, or the loop below would accept a frame of the old
    // scene.
    EXPECT_NE(*wanted, frame->Pixel(row, column));
    bool shown = false;
    for (int i = 0; i < 20 && !shown; ++i) {
        const auto next = client_.Grab();
        ASSERT_TRUE(next);
        // Two pixels far apart are compared, so a frame that changed in one place only does not
        // pass.
        shown = next->Pixel(row, column) == *wanted && next->Pixel(0, 0) == *wanted;
    }
    EXPECT_TRUE(shown);
    EXPECT_NEAR(ReaderKelvin(in, *wanted), 310.0, 0.05);
}

TEST_F(CamsimCamera, FocusAndNucCommandsAct)
{
    ASSERT_TRUE(Serve(0));
    // The start position is read and not assumed; the movement is judged against it.
    const int64_t position = *client_.Integer("FocusPosition");
    ASSERT_TRUE(client_.SetInteger("FocusSpeed", 50));
    ASSERT_TRUE(client_.SetInteger("FocusDirection", 1));
    EXPECT_TRUE(WaitFor([&] { return client_.Integer("FocusPosition") > position; }));
    // Stops the manual drive before the autofocus, which could otherwise be moved away from the
    // position it finds.
    ASSERT_TRUE(client_.SetInteger("FocusDirection", 0));
    ASSERT_TRUE(client_.Execute("AutoFocus"));
    EXPECT_TRUE(WaitFor([&] { return client_.Integer("FocusPosition") == 2500; }));
    ASSERT_TRUE(client_.Execute("NUCAction"));
    EXPECT_TRUE(WaitFor([&] { return client_.Integer("NUCCount") == 1; }));
}

// A test packet is one datagram of the packet size less the IP and UDP headers, sent to the stream
// destination each time the request bit is set.
TEST_F(CamsimCamera, FiresTestPacketsOfThePacketSize)
{
    ASSERT_TRUE(Serve(3));
    Host host;
    // Address and port have to be known before the first request, because setting the request bit
    // sends the packet.
    ASSERT_TRUE(client_.WriteRegister(0x0D18, INADDR_LOOPBACK));
    ASSERT_TRUE(client_.WriteRegister(0x0D00, host.port));
    for (const uint32_t size : {576u, 1500u, 9000u}) {
        // Bit 31 asks for the packet and the lower bits give its size, so one write does both.
        ASSERT_TRUE(client_.WriteRegister(0x0D04, 0x80000000u | size));
        const auto packet = host.Receive();
        ASSERT_TRUE(packet) << size;
        // 20 bytes of IP header and 8 of UDP header are part of the packet size but not of the
        // data received: 576 becomes 548.
        EXPECT_EQ(packet->size(), size - 28);
        // The request bit clears once the packet is out; the next request comes after that.
        ASSERT_TRUE(WaitFor([&] { return (client_.ReadRegister(0x0D04).value_or(0x80000000u) & 0x80000000u) == 0; }));
    }
    EXPECT_FALSE(host.Receive()) << "one packet per request";
}

TEST_F(CamsimCamera, StreamsAfterPacketSizeNegotiation)
{
    ASSERT_TRUE(Serve(3));
    ASSERT_TRUE(client_.SetInteger("Height", 770));
    GError* error = nullptr;
    arv_camera_gv_auto_packet_size(client_.Camera(), &error);
    // The result of the search is left open, so an error is dropped and does not fail the test.
    // The range of the packet size is checked in its place.
    g_clear_error(&error);
    // The camera answers test packets at its register poll: on a busy machine the search may
    // give up on a size that would have worked, so only the range is certain.
    const auto packet = client_.Integer("GevSCPSPacketSize");
    ASSERT_TRUE(packet);
    EXPECT_GE(*packet, 576);
    EXPECT_LE(*packet, 9000);
    // Waits for the last test request to be finished before streaming. A failed read is an empty
    // optional, which is not equal to false and keeps the wait going.
    EXPECT_TRUE(WaitFor([&] { return client_.Boolean("GevSCPSFireTestPacket") == false; }));
    ASSERT_TRUE(client_.StartStream());
    const auto frame = client_.Grab();
    ASSERT_TRUE(frame);
    // 1024 * 770 * 2 = 1576960 bytes: the frame is complete at whatever packet size was agreed on.
    EXPECT_EQ(frame->data.size(), size_t(1024 * 770 * 2));
}

} // namespace
} // namespace camsim::test
