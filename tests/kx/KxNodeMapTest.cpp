// Node maps held in memory: lookup by name, index and kind, checked writes, notifications, and
// the state stack that undoes its changes, and the reads and writes of optional features.
#include "kx/KxGenStateStack.h"
#include "kx/KxMemoryParameterArray.h"
#include "kx/KxOptionalFeatures.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;

class Counter : public KxGenEventSink {
public:
    void OnParameterChanged(KxGenParameter* parameter) override { ++counts[parameter->Name()]; }
    std::map<std::string, int> counts;
};

class NodeMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        map.AddInteger("Width", 640, 16, 1024);
        map.BeginCategory("Radiometry");
        map.AddFloat("Emissivity", 0.95, 0.01, 1.0);
        map.AddEnum("PixelFormat", {{"Mono8", 0x01080001}, {"Mono16", 0x01100007}}, 0x01100007);
        map.AddBoolean("LinkRecoveryEnabled", true);
        map.AddString("DeviceUserID", "camera");
        map.AddCommand("AcquisitionStart", [this] { ++started; });
        map.AddString("DeviceVendorName", "Vendor");
        map.SetAccess("DeviceVendorName", true, false);
    }
    KxMemoryParameterArray map;
    int started = 0;
};

TEST_F(NodeMap, FindsNodesByNameAndIndexOnlyOfTheirKind)
{
    ASSERT_EQ(map.GetCount(), 7u);
    const char* order[] = {"Width", "Emissivity", "PixelFormat", "LinkRecoveryEnabled", "DeviceUserID",
        "AcquisitionStart", "DeviceVendorName"};
    for (std::uint32_t i = 0; i < 7; ++i) {
        ASSERT_NE(map.Get(i), nullptr);
        EXPECT_EQ(map.Get(i)->Name(), order[i]);
        EXPECT_EQ(map.Get(KxString(order[i])), map.Get(i));
    }
    EXPECT_EQ(map.Get(7u), nullptr);
    EXPECT_EQ(map.Get("Missing"), nullptr);

    // Each typed getter finds its own kind and nothing else.
    struct Case {
        const char* name;
        bool integer, floating, enumeration, boolean, string, command;
    } cases[] = {
        {"Width", true, false, false, false, false, false},
        {"Emissivity", false, true, false, false, false, false},
        {"PixelFormat", false, false, true, false, false, false},
        {"LinkRecoveryEnabled", false, false, false, true, false, false},
        {"DeviceUserID", false, false, false, false, true, false},
        {"AcquisitionStart", false, false, false, false, false, true},
        {"Missing", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(map.GetInteger(c.name) != nullptr, c.integer);
        EXPECT_EQ(map.GetFloat(c.name) != nullptr, c.floating);
        EXPECT_EQ(map.GetEnum(c.name) != nullptr, c.enumeration);
        EXPECT_EQ(map.GetBoolean(c.name) != nullptr, c.boolean);
        EXPECT_EQ(map.GetString(c.name) != nullptr, c.string);
        EXPECT_EQ(map.GetCommand(c.name) != nullptr, c.command);
    }

    const auto categories = map.GetCategories();
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0].name, "Root");
    EXPECT_EQ(categories[0].features, std::vector<std::string>{"Width"});
    EXPECT_EQ(categories[1].name, "Radiometry");
    EXPECT_EQ(categories[1].features.size(), 6u);
}

TEST_F(NodeMap, WritesAreCheckedAndReadBack)
{
    struct Case {
        const char* what;
        KxResult result;
        int code;
    } cases[] = {
        {"integer in range", map.SetIntegerValue("Width", 1024), KxResult::Ok},
        {"integer above max", map.SetIntegerValue("Width", 1025), KxResult::OutOfRange},
        {"integer below min", map.SetIntegerValue("Width", 15), KxResult::OutOfRange},
        {"float in range", map.SetFloatValue("Emissivity", 0.5), KxResult::Ok},
        {"float out of range", map.SetFloatValue("Emissivity", 1.5), KxResult::OutOfRange},
        {"enum by text", map.SetEnumValue("PixelFormat", KxString("Mono8")), KxResult::Ok},
        {"enum unknown text", map.SetEnumValue("PixelFormat", KxString("Mono12")), KxResult::OutOfRange},
        {"enum unknown value", map.SetEnumValue("PixelFormat", std::int64_t(5)), KxResult::OutOfRange},
        {"read-only string", map.SetStringValue("DeviceVendorName", "Other"), KxResult::AccessDenied},
        {"integer write to a float", map.SetIntegerValue("Emissivity", 1), KxResult::WrongType},
        {"float write to an integer", map.SetFloatValue("Width", 2.0), KxResult::WrongType},
        {"missing node", map.SetBooleanValue("Missing", true), KxResult::NotFound},
        {"command", map.ExecuteCommand("AcquisitionStart"), KxResult::Ok},
        {"command on an integer", map.ExecuteCommand("Width"), KxResult::WrongType},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result.GetCode(), c.code) << c.what << ": " << c.result.GetCodeString().GetUnicode();

    // Refused writes left the accepted values in place.
    std::int64_t width = 0, format = 0;
    double emissivity = 0;
    KxString formatText, vendor;
    ASSERT_TRUE(map.GetIntegerValue("Width", width).IsOK());
    ASSERT_TRUE(map.GetFloatValue("Emissivity", emissivity).IsOK());
    ASSERT_TRUE(map.GetEnumValue("PixelFormat", format).IsOK());
    ASSERT_TRUE(map.GetEnumValue("PixelFormat", formatText).IsOK());
    ASSERT_TRUE(map.GetStringValue("DeviceVendorName", vendor).IsOK());
    EXPECT_EQ(width, 1024);
    EXPECT_DOUBLE_EQ(emissivity, 0.5);
    EXPECT_EQ(format, 0x01080001);
    EXPECT_EQ(formatText.GetUnicode(), "Mono8");
    EXPECT_EQ(vendor.GetUnicode(), "Vendor");
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(map.Get("DeviceVendorName")->IsWritable());
    EXPECT_TRUE(map.Get("DeviceVendorName")->IsReadable());
}

TEST_F(NodeMap, OptionalFeaturesReadWhatIsThereAndSkipWritesThatCannotLand)
{
    EXPECT_EQ(kx::ReadInteger(map, "Width"), 640);
    EXPECT_EQ(kx::ReadFloat(map, "Emissivity"), 0.95);
    EXPECT_EQ(kx::ReadEnum(map, "PixelFormat"), 0x01100007);
    EXPECT_EQ(kx::ReadEnumText(map, "PixelFormat"), "Mono16");
    EXPECT_EQ(kx::ReadBoolean(map, "LinkRecoveryEnabled"), true);
    EXPECT_EQ(kx::ReadString(map, "DeviceUserID"), "camera");

    // Missing, of another kind, or not readable now: no value.
    map.AddInteger("Hidden", 1, 0, 10);
    map.SetAccess("Hidden", false, true);
    EXPECT_EQ(kx::ReadInteger(map, "Missing"), std::nullopt);
    EXPECT_EQ(kx::ReadInteger(map, "Emissivity"), std::nullopt);
    EXPECT_EQ(kx::ReadInteger(map, "Hidden"), std::nullopt);
    EXPECT_EQ(kx::ReadFloat(map, "Width"), std::nullopt);
    EXPECT_EQ(kx::ReadEnum(map, "Width"), std::nullopt);
    EXPECT_EQ(kx::ReadEnumText(map, "DeviceUserID"), std::nullopt);
    EXPECT_EQ(kx::ReadBoolean(map, "Width"), std::nullopt);
    EXPECT_EQ(kx::ReadString(map, "PixelFormat"), std::nullopt);

    // Writes land where they can; refused, missing and mistyped ones change nothing.
    kx::WriteInteger(map, "Width", 800);
    kx::WriteInteger(map, "Width", 5000);
    kx::WriteFloat(map, "Width", 16.0);
    kx::WriteInteger(map, "Missing", 1);
    EXPECT_EQ(kx::ReadInteger(map, "Width"), 800);
    kx::WriteFloat(map, "Emissivity", 0.5);
    EXPECT_EQ(kx::ReadFloat(map, "Emissivity"), 0.5);
    kx::WriteEnumText(map, "PixelFormat", "Mono8");
    EXPECT_EQ(kx::ReadEnum(map, "PixelFormat"), 0x01080001);
    kx::WriteEnum(map, "PixelFormat", 0x01100007);
    kx::WriteEnumText(map, "PixelFormat", "Mono10");
    EXPECT_EQ(kx::ReadEnumText(map, "PixelFormat"), "Mono16");
    kx::WriteBoolean(map, "LinkRecoveryEnabled", false);
    EXPECT_EQ(kx::ReadBoolean(map, "LinkRecoveryEnabled"), false);
    kx::WriteString(map, "DeviceUserID", "left");
    kx::WriteString(map, "DeviceVendorName", "Other"); // read-only
    EXPECT_EQ(kx::ReadString(map, "DeviceUserID"), "left");
    EXPECT_EQ(kx::ReadString(map, "DeviceVendorName"), "Vendor");
    kx::Execute(map, "AcquisitionStart");
    kx::Execute(map, "Width");
    EXPECT_EQ(started, 1);
}

TEST_F(NodeMap, SinksHearOfAcceptedWritesAndOfChangesOnTheirOwn)
{
    Counter sink;
    for (std::uint32_t i = 0; i < map.GetCount(); ++i)
        ASSERT_TRUE(map.Get(i)->RegisterEventSink(&sink).IsOK());
    EXPECT_TRUE(map.Get("Width")->RegisterEventSink(&sink).IsOK()); // a second registration counts once

    EXPECT_TRUE(map.SetIntegerValue("Width", 800).IsOK());
    EXPECT_EQ(map.SetIntegerValue("Width", 5000).GetCode(), KxResult::OutOfRange); // refused
    EXPECT_TRUE(map.ExecuteCommand("AcquisitionStart").IsOK());
    EXPECT_TRUE(map.ChangeInteger("Width", 320));
    EXPECT_TRUE(map.ChangeEnum("PixelFormat", 0x01080001));
    EXPECT_FALSE(map.ChangeFloat("Width", 1.0)); // another kind: nothing changes, nobody hears
    EXPECT_EQ(sink.counts["Width"], 2);
    EXPECT_EQ(sink.counts["PixelFormat"], 1);
    EXPECT_EQ(sink.counts["AcquisitionStart"], 1);
    std::int64_t width = 0;
    ASSERT_TRUE(map.GetIntegerValue("Width", width).IsOK());
    EXPECT_EQ(width, 320);

    EXPECT_TRUE(map.Get("Width")->UnregisterEventSink(&sink).IsOK());
    EXPECT_EQ(map.Get("Width")->UnregisterEventSink(&sink).GetCode(), KxResult::NotFound);
    map.ChangeInteger("Width", 640);
    EXPECT_EQ(sink.counts["Width"], 2);
}

// A sink that takes its time; unregistering on another thread must wait for it to return.
class SlowSink : public KxGenEventSink {
public:
    void OnParameterChanged(KxGenParameter*) override
    {
        inside = true;
        std::this_thread::sleep_for(200ms); // long enough for the test to unregister meanwhile
        inside = false;
        finished = true;
    }
    std::atomic<bool> inside{false}, finished{false};
};

TEST_F(NodeMap, UnregisteringWaitsForADeliveryInProgress)
{
    SlowSink sink;
    KxGenParameter* width = map.Get("Width");
    ASSERT_TRUE(width->RegisterEventSink(&sink).IsOK());
    std::thread writer([&] { map.ChangeInteger("Width", 100); });
    EXPECT_TRUE(support::WaitFor([&] { return sink.inside.load(); }));
    EXPECT_TRUE(width->UnregisterEventSink(&sink).IsOK());
    EXPECT_TRUE(sink.finished); // never called after unregistering returned
    writer.join();
}

// A sink that unregisters itself when called.
class OneShotSink : public KxGenEventSink {
public:
    void OnParameterChanged(KxGenParameter* parameter) override
    {
        ++calls;
        EXPECT_TRUE(parameter->UnregisterEventSink(this).IsOK());
    }
    int calls = 0;
};

TEST_F(NodeMap, ASinkMayUnregisterItselfInsideItsCallback)
{
    OneShotSink sink;
    ASSERT_TRUE(map.Get("Width")->RegisterEventSink(&sink).IsOK());
    EXPECT_TRUE(map.SetIntegerValue("Width", 100).IsOK());
    EXPECT_TRUE(map.SetIntegerValue("Width", 200).IsOK());
    EXPECT_EQ(sink.calls, 1);
}

TEST_F(NodeMap, LiveIntegersReadTheirSource)
{
    map.AddInteger("FramesCompleted", 0, 0, 1 << 30);
    std::int64_t frames = 7;
    map.SetIntegerSource("FramesCompleted", [&] { return frames; });
    std::int64_t value = 0;
    ASSERT_TRUE(map.GetIntegerValue("FramesCompleted", value).IsOK());
    EXPECT_EQ(value, 7);
    frames = 9;
    ASSERT_TRUE(map.GetIntegerValue("FramesCompleted", value).IsOK());
    EXPECT_EQ(value, 9);
}

TEST_F(NodeMap, StateStackPutsBackWhatItChangedInReverseOrder)
{
    map.AddEnum("SourceSelector", {{"Source0", 0}, {"Source1", 1}, {"Source2", 2}}, 0);
    {
        KxGenStateStack stack(&map);
        EXPECT_TRUE(stack.SetEnumValue("SourceSelector", std::int64_t(1)).IsOK());
        EXPECT_TRUE(stack.SetEnumValue("SourceSelector", KxString("Source2")).IsOK());
        EXPECT_TRUE(stack.SetEnumValue("PixelFormat", KxString("Mono8")).IsOK());
        EXPECT_TRUE(stack.SetEnumValue("PixelFormat", KxString("Mono10")).IsFailure());
        EXPECT_TRUE(stack.SetEnumValue("Width", std::int64_t(1)).IsFailure());
        std::int64_t source = 0;
        ASSERT_TRUE(map.GetEnumValue("SourceSelector", source).IsOK());
        EXPECT_EQ(source, 2);
    }
    std::int64_t source = -1, format = 0;
    ASSERT_TRUE(map.GetEnumValue("SourceSelector", source).IsOK());
    ASSERT_TRUE(map.GetEnumValue("PixelFormat", format).IsOK());
    EXPECT_EQ(source, 0);
    EXPECT_EQ(format, 0x01100007);
    std::int64_t width = 0;
    ASSERT_TRUE(map.GetIntegerValue("Width", width).IsOK());
    EXPECT_EQ(width, 640);
}

} // namespace
