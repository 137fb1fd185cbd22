#include "about/AboutReport.h"

#include "kx/KxNetworkAdapter.h"
#include "kx/KxSystem.h"

#include <cctype>
#include <cstdio>

namespace about {

Version4 ParseVersion(const std::string& text)
{
    int parts[4] = {0, 0, 0, 0};
    std::size_t i = 0;
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    for (int k = 0; k < 4 && i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++k) {
        long value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            if (value < 1000000)
                value = value * 10 + (text[i] - '0');
            ++i;
        }
        parts[k] = static_cast<int>(value);
        if (i + 1 < text.size() && text[i] == '.' && std::isdigit(static_cast<unsigned char>(text[i + 1])))
            ++i;
        else
            break;
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

namespace {

template<typename... Args> std::string Format(const char* format, Args... args)
{
    const int size = std::snprintf(nullptr, 0, format, args...);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

} // namespace

std::string ApplicationVersionLine(const Version4& v)
{
    return Format("App version %d.%d.%d.%d", v.major, v.minor, v.build, v.revision);
}

std::string SdkVersionLine(const std::string& interfaceVersion)
{
    return "The application has been built using Varnel Ostra SDK ver " + interfaceVersion;
}

std::string AdapterLines(const std::vector<AdapterReport>& adapters, const Version4& d)
{
    std::string text;
    for (const AdapterReport& a : adapters) {
        if (a.driverActive)
            text += Format("Ostra driver %d.%d.%d.%d activated on interface %s\n", d.major, d.minor, d.build,
                d.revision, a.address.c_str());
        else
            text += Format("Ostra driver not found on interface %s\n", a.address.c_str());
    }
    return text;
}

std::string RuntimeLine(const std::string& cameraLibrary, const std::string& qt)
{
    return "Running with " + cameraLibrary + " and Qt " + qt;
}

Discovery DiscoverAdapters(const DriverCheck& driverCheck)
{
    Discovery discovery;
    KxSystem system;
    if (system.Find().IsFailure())
        return discovery;
    discovery.found = true;
    for (std::uint32_t i = 0; i < system.GetInterfaceCount(); ++i) {
        const KxInterface* item = system.GetInterface(i);
        const KxNetworkAdapter* adapter = item ? item->GetNetworkAdapter() : nullptr;
        if (!adapter)
            continue; // only network adapters have a receive path to report
        const bool active = driverCheck ? driverCheck(*adapter) : adapter->IsVarnelDriverInstalled();
        discovery.adapters.push_back({adapter->GetIPAddress().GetUnicode(), active});
    }
    return discovery;
}

} // namespace about
