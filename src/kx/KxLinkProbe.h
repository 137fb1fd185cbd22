#pragma once
// A quick "does the camera still answer?" for GigE Vision cameras: one register read on a socket
// of its own, with short time-outs and no device lock. Aravis's own control channel waits through
// five attempts of 500 ms on a silent camera; this read tells within a fraction of a second, so a
// dead camera is marked lost before anything waits on it.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kx::gvcp {

constexpr std::uint16_t kReadRegisterCommand = 0x0080;
constexpr std::uint16_t kReadRegisterAck = 0x0081;
constexpr std::uint16_t kControlPort = 3956;

// A READREG command for one register, asking for an acknowledgement.
std::array<std::uint8_t, 12> EncodeReadRegister(std::uint16_t requestId, std::uint32_t address);
// Whether a datagram is the camera's acknowledgement of the READREG `requestId`, whatever its
// status: a camera that refuses the read still answers.
bool IsReadRegisterAck(const std::uint8_t* data, std::size_t size, std::uint16_t requestId);
// The value of a successful READREG acknowledgement of `requestId`; nothing for anything else.
std::optional<std::uint32_t> DecodeReadRegisterAck(const std::uint8_t* data, std::size_t size, std::uint16_t requestId);

} // namespace kx::gvcp

namespace kx {

enum class ProbeResult { Answered, Silent, Cancelled };

struct ProbeSettings {
    int attempts = 3;
    std::chrono::milliseconds attemptTimeout{200};
    std::uint32_t address = 0; // the register read: the bootstrap version, which every camera has
};

// Reads one register of the camera at `remote` from the local address `local`. `cancelled` is
// asked every few milliseconds while waiting; true ends the probe at once.
ProbeResult ProbeCamera(const std::string& local, const std::string& remote, const ProbeSettings& settings = {},
    const std::function<bool()>& cancelled = {});

} // namespace kx
