// quorvis-camsim --family N [--address 127.0.0.1] [--fps F] [--trigger-hz H] [--events channel|registers]
//                [--event-window W]
// Serves one simulated thermal camera until SIGINT or SIGTERM.

#include "camsim/SimulatedCamera.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Goes to stderr, so normal output stays clean; both callers' error paths then return 2.
void Usage()
{
    std::fprintf(stderr,
        "usage: quorvis-camsim --family N [--address 127.0.0.1] [--fps F] [--trigger-hz H]\n"
        "                      [--events channel|registers] [--event-window W]\n"
        "  --events       trigger events of families 2 and 3: GigE Vision events on the message\n"
        "                 channel (default), or counters in registers without a message channel\n"
        "  --event-window events sent before waiting for their acknowledgements (default 1)\n");
}

// Accepts the text only if strtod consumes it to the end: "25" passes, "25x" stops at the x and
// fails. Empty text leaves end equal to text, which is the no-number case.
bool ParseNumber(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

} // namespace

int main(int argc, char** argv)
{
    camsim::Options options;
    bool haveFamily = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option takes a value, so a last argument without one is an error, and the ++i below
        // cannot step past argv.
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        const char* value = argv[++i];
        double number = 0;
        // A value that fails its test falls through the chain to the final else, so "--family 5"
        // and an unknown option end alike. The range tests come before int(number), because
        // converting a double outside int's range is undefined; 2.5 then fails the whole-number
        // test.
        if (arg == "--family" && ParseNumber(value, number) && number >= 0 && number <= 3 && number == int(number)) {
            options.family = int(number);
            haveFamily = true;
        } else if (arg == "--address") {
            options.address = value;
        } else if (arg == "--fps" && ParseNumber(value, number) && number >= 0) {
            options.fps = number;
        } else if (arg == "--trigger-hz" && ParseNumber(value, number) && number > 0) {
            options.triggerHz = number;
        } else if (arg == "--events" && (std::strcmp(value, "channel") == 0 || std::strcmp(value, "registers") == 0)) {
            options.messageChannel = std::strcmp(value, "channel") == 0;
        } else if (arg == "--event-window" && ParseNumber(value, number) && number >= 1 && number <= 1024 &&
            number == int(number)) {
            options.eventWindow = int(number);
        } else {
            Usage();
            return 2;
        }
    }
    if (!haveFamily) {
        Usage();
        return 2;
    }

    // Block the stop signals before any thread starts, then wait for one of them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Threads inherit this mask. One started earlier would still take the signal with its default
    // action and end the process before Stop() runs.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    camsim::SimulatedCamera camera(options);
    if (!camera.Start()) {
        std::fprintf(stderr, "quorvis-camsim: cannot serve a camera on %s:3956\n", options.address.c_str());
        return 1;
    }
    std::printf("Serving simulated thermal camera, family %d\n", options.family);
    std::printf("  Vendor:       %s\n", camera.VendorName().c_str());
    std::printf("  Model:        %s\n", camera.ModelName().c_str());
    std::printf("  Manufacturer: %s\n", camera.ManufacturerInfo().c_str());
    std::printf("  Serial:       %s\n", camera.SerialNumber().c_str());
    std::printf("  Address:      %s (GVCP port 3956)\n", options.address.c_str());
    std::printf("  Geometry:     %d x %d, %s\n", camera.SensorWidth(), camera.SensorHeight(),
        camera.PixelFormat() == 0x01100025 ? "Mono14" : "Mono16");
    if (options.family >= 2)
        std::printf("  Trigger:      %g Hz, %s\n", options.triggerHz,
            options.messageChannel ? "events on the message channel" : "counters in registers");
    std::printf("Stop with Ctrl+C.\n");
    // The process now blocks in sigwait. With stdout on a pipe, the lines above would otherwise
    // stay in the buffer until exit.
    std::fflush(stdout);

    int received = 0;
    // The signal is taken here in ordinary code, not in a handler, so Stop() and printf may be
    // called afterwards.
    sigwait(&signals, &received);
    camera.Stop();
    std::printf("Stopped.\n");
    return 0;
}
