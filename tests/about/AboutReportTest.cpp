#include "about/AboutReport.h"

#include "kx/KxNetworkAdapter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using about::Version4;

TEST(AboutReport, VersionsFromText)
{
    struct Case {
        const char* text;
        Version4 version;
    };
    for (const Case& c : std::vector<Case>{{"Aravis 0.8.26", {0, 8, 26, 0}}, {"1.2.3.4.5", {1, 2, 3, 4}},
             {"7", {7, 0, 0, 0}}, {"", {}}, {"unknown", {}}, {"v2.x", {2, 0, 0, 0}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(about::ParseVersion(c.text), c.version);
    }
}

TEST(AboutReport, Lines)
{
    EXPECT_EQ(about::ApplicationVersionLine({1, 4, 2, 0}), "App version 1.4.2.0");
    EXPECT_EQ(
        about::SdkVersionLine("4.1.6.3809"), "The application has been built using Varnel Ostra SDK ver 4.1.6.3809");
    EXPECT_EQ(about::RuntimeLine("Aravis 0.8.26", "6.4.2"), "Running with Aravis 0.8.26 and Qt 6.4.2");
    // Both forms; an adapter without an address still has its line; the same version on each.
    EXPECT_EQ(about::AdapterLines({{"127.0.0.1", true}, {"192.168.1.5", false}, {"", true}}, {0, 8, 26, 0}),
        "Ostra driver 0.8.26.0 activated on interface 127.0.0.1\n"
        "Ostra driver not found on interface 192.168.1.5\n"
        "Ostra driver 0.8.26.0 activated on interface \n");
    EXPECT_EQ(about::AdapterLines({{"10.0.0.1", true}}, {}), "Ostra driver 0.0.0.0 activated on interface 10.0.0.1\n");
    EXPECT_EQ(about::AdapterLines({}, {1, 2, 3, 4}), "");
}

// Discovery reports the loopback adapter (and any other), with the check deciding its form; the
// USB interface gives no line.
TEST(AboutReport, DiscoveryListsTheNetworkAdapters)
{
    for (bool active : {true, false}) {
        SCOPED_TRACE(active);
        std::vector<std::string> checked;
        const about::Discovery d = about::DiscoverAdapters([&](const KxNetworkAdapter& adapter) {
            checked.push_back(adapter.GetIPAddress().GetUnicode());
            return active;
        });
        ASSERT_TRUE(d.found);
        bool loopback = false;
        for (const about::AdapterReport& a : d.adapters) {
            EXPECT_EQ(a.driverActive, active) << a.address;
            loopback = loopback || a.address == "127.0.0.1";
        }
        EXPECT_TRUE(loopback);
        EXPECT_EQ(checked.size(), d.adapters.size());
    }
}

} // namespace
