#pragma once
// GLib critical warnings fail the running test in every program that serves or talks to cameras
// (GlibCriticals.cpp). A test that makes Aravis complain on purpose says so for that stretch.
namespace support {

// While one lives, GLib critical warnings are logged but fail nothing: for a test that drives the
// simulated camera into a state Aravis's fake camera cannot send from (hostile registers), whose
// complaints are the simulator's own, not the program's.
class GlibCriticalsAllowed {
public:
    GlibCriticalsAllowed();
    ~GlibCriticalsAllowed();
    GlibCriticalsAllowed(const GlibCriticalsAllowed&) = delete;
    GlibCriticalsAllowed& operator=(const GlibCriticalsAllowed&) = delete;
};

} // namespace support
