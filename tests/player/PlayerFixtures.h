#pragma once
// Radiometric files for the player's tests, written by the recording code itself: a still scene
// of known temperatures (background, a hot and a cold square) recorded as an image or a sequence
// the way each camera family records it (families 0, 1 and 3 from the camera's trailer, family 2
// composed, and family 1 composed in its windowed modes with the gain-offset constants).
#include "recording/RecordFixtures.h"
#include "recording/RecordingFiles.h"
#include "recording/RecordingWriter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace playerfixtures {

constexpr int kWidth = 32, kRows = 24;

class TempFolder {
public:
    TempFolder()
    {
        char name[] = "/tmp/quorvis-player-XXXXXX";
        path = ::mkdtemp(name) ? name : "";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// The scene in kelvin, `warmer` added to every pixel (a sequence's frames differ by it).
inline double SceneKelvin(int x, int y, double warmer = 0.0)
{
    if (x >= 20 && x < 26 && y >= 4 && y < 10)
        return 350.0 + warmer; // hot square
    if (x >= 4 && x < 8 && y >= 14 && y < 18)
        return 260.0 + warmer;         // cold square
    return 293.15 + warmer + 0.05 * x; // background, slightly rising to the right
}

struct FamilyCase {
    const char* name;
    int family;
    bool trailer;
    fixtures::SkeletonConstants skeleton; // trailer: the constants the camera's block carries
    RadiometricState model;               // composed: the model the writer takes the constants from
};

inline RadiometricState ComposedModel(int family, std::int32_t R, double O, std::int32_t J0, double J1)
{
    RadiometricState s;
    s.cameraFamily = family;
    s.planck.R = R;
    s.planck.B = 1428.0;
    s.planck.F = 1.0;
    s.planck.O = O;
    s.planck.J0 = J0;
    s.planck.J1 = J1;
    s.object.objectDistance = 0.0;
    s.Recompute();
    return s;
}

inline std::vector<FamilyCase> FamilyCases()
{
    return {
        {"family0", 0, true, {2250000.0, 1428.0, 1.0, -4000.0}, {}},
        {"family1", 1, true, {1800000.0, 1390.0, 1.25, -2500.0}, {}},
        {"family2", 2, false, {}, ComposedModel(2, 400000, 500.0, 0, 1.0)},
        {"family1_windowed", 1, false, {}, ComposedModel(1, 900000, 0.0, 1200, 1.5)},
        {"family3", 3, true, {3100000.0, 1500.0, 1.0, -6000.0}, {}},
    };
}

// The signal an object at `kelvin` gives in the case's camera, with emissivity `emissivity`
// against a reflected temperature `reflected`, seen at distance 0: by the model's gain-offset form
// on the constants the record carries (R and O as written; a composed gain-offset record carries
// R·J1 and J0, which give the camera's signals as its own J1 and J0 do).
inline std::uint16_t SignalFor(const FamilyCase& c, double kelvin, double emissivity = 1.0, double reflected = 293.15)
{
    RadiometricState s;
    if (c.trailer) {
        s.planck.R = static_cast<std::int32_t>(c.skeleton.R);
        s.planck.B = c.skeleton.B;
        s.planck.F = c.skeleton.F;
        s.planck.J0 = static_cast<std::int32_t>(c.skeleton.O);
    } else {
        const PlanckConstants& p = c.model.planck;
        const bool offsetForm = c.family == 2;
        s.planck.R = offsetForm ? p.R : static_cast<std::int32_t>(std::lround(p.R * p.J1));
        s.planck.B = p.B;
        s.planck.F = p.F;
        s.planck.J0 = offsetForm ? static_cast<std::int32_t>(p.O) : p.J0;
    }
    s.planck.J1 = 1.0;
    s.cameraFamily = 0;
    s.object.emissivity = emissivity;
    s.object.reflectedTemperature = reflected;
    s.object.objectDistance = 0.0;
    s.Recompute();
    return static_cast<std::uint16_t>(std::clamp(s.KelvinToSignal(kelvin), 0, 65535));
}

// Writes a still scene as the case's camera records it: one image, or a sequence of `frames`
// records whose scene warms by 1 K per frame and whose stamps are 40 ms apart. Returns the path.
class Recorder {
public:
    explicit Recorder(const std::string& folder) : folder(folder) { }

    std::string Write(const FamilyCase& c, int frames, bool image = false, double emissivity = 1.0)
    {
        const int lines = c.trailer ? kRows + int((fixtures::TrailerBytes() + 2 * kWidth - 1) / (2 * kWidth)) : kRows;
        std::atomic<bool> recording{true};
        std::atomic<std::int32_t> written{0};
        std::string path;
        sys::OutputFile file;
        SequenceRecording sequence{recording, written, frames, path, file};
        for (int f = 0; f < frames; ++f) {
            fixtures::TestFrame frame(kWidth, kRows, lines);
            for (int y = 0; y < kRows; ++y)
                for (int x = 0; x < kWidth; ++x)
                    recording::PutU16(
                        frame.bytes.data() + 2 * (y * kWidth + x), SignalFor(c, SceneKelvin(x, y, f), emissivity));
            if (c.trailer) {
                fixtures::WriteSkeleton(frame, false, 2108, c.skeleton);
                frame.Trailer()[2] = f % 2 ? 0x01 : 0x00; // input 1 fired on every odd frame
            }
            FrameRecord record{frame,
                FrameStamp{1706707503 + std::uint64_t(40 * f / 1000), std::uint32_t(40 * f % 1000), -60}, kWidth, kRows,
                c.family, 3000, 400, f, folder, c.model};
            if (image) {
                c.trailer ? writer.SaveImgFromTrailer(record) : writer.SaveImgComposed(record);
                return folder + "/Quorvis/" + recording::StampedStem(last) + ".img";
            }
            c.trailer ? writer.AppendSeqFromTrailer(record, sequence) : writer.AppendSeqComposed(record, sequence);
        }
        return path;
    }

private:
    std::string folder;
    sys::LocalTime last{2024, 1, 31, 14, 25, 0, 0};
    // A new second for every file, so that no two files of one recorder share a name.
    recording::RecordingWriter writer{{}, [this] {
                                          ++last.second;
                                          return last;
                                      }};
};

} // namespace playerfixtures
