#pragma once
// What the About dialog reports: the program's version, the camera interface level it was built
// for, and per network adapter whether the fast receive path (a packet socket) is usable, with the
// version of the camera library behind it. Plain text builders, and the discovery that feeds them.
#include <functional>
#include <string>
#include <vector>

class KxNetworkAdapter;

namespace about {

// A four-part version (major, minor, build, revision).
struct Version4 {
    int major = 0;
    int minor = 0;
    int build = 0;
    int revision = 0;
    bool operator==(const Version4&) const = default;
};

// The first run of up to four dot-separated numbers in `text` ("Aravis 0.8.26" gives 0.8.26.0);
// 0.0.0.0 when the text holds no number.
Version4 ParseVersion(const std::string& text);

struct AdapterReport {
    std::string address;       // IPv4 address as text; may be empty
    bool driverActive = false; // the packet-socket receive path is usable on it
};

// "App version %d.%d.%d.%d"
std::string ApplicationVersionLine(const Version4& program);
// The interface level the program was built for, in the report's sentence.
std::string SdkVersionLine(const std::string& interfaceVersion);
// One line per adapter, each ending in a newline.
std::string AdapterLines(const std::vector<AdapterReport>& adapters, const Version4& driver);
// The camera library and Qt versions the program runs with.
std::string RuntimeLine(const std::string& cameraLibrary, const std::string& qt);

// The network adapters found by discovery; `found` is false when discovery failed.
struct Discovery {
    bool found = false;
    std::vector<AdapterReport> adapters;
};
using DriverCheck = std::function<bool(const KxNetworkAdapter&)>;
// Runs the camera layer's discovery (about a second). `driverCheck` decides per adapter whether the
// receive path is usable; the default asks the adapter (may this process open a packet socket).
Discovery DiscoverAdapters(const DriverCheck& driverCheck = {});

} // namespace about
