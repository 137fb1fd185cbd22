// What the operator keeps, against the simulated camera over GigE Vision on 127.0.0.1: "Save IMG",
// "Save SEQ", "Save BMP" and "Save RAW" for every family, each file read back through the record
// reader; pixels compared with what the camera sends, temperatures converted from the record alone
// compared with the scene; and the temperature log. The camera looks at a still, noise-free scene
// with emissivity 1 and no air between, so every frame is the same and every pixel has a known value.
// The camera library's header comes before Qt's, whose keyword macros clash with it.
#include <arv.h>

#include "app/QuorvisDlg.h"
#include "camsim/SimulatedCamera.h"
#include "kx/KxDeviceInfoGEV.h"
#include "pipeline/Thread.h"
#include "recording/ByteOrder.h"
#include "recording/RecordReader.h"
#include "support/QtWait.h"
#include "win/MessageBox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>

namespace fs = std::filesystem;
using namespace res;

namespace {

using namespace std::chrono_literals;
using support::WaitForEvents;

// Files go under the pictures folder: the tests give the program a home of their own.
std::string& Home()
{
    static std::string home;
    return home;
}

// A home of its own for the program (the QApplication comes from the test support), and no
// modal message box.
class RecordingEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        char name[] = "/tmp/quorvis-e2e-home-XXXXXX";
        Home() = ::mkdtemp(name) ? name : "";
        ::setenv("HOME", Home().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (Home() + "/.config").c_str(), 1);
        fs::create_directories(Home() + "/Pictures");
        win::SetMessageBoxHandler([](const win::MessageBoxRequest& request) {
            ADD_FAILURE() << "message box: " << request.text.toStdString();
            return int(win::IdOk);
        });
    }
    void TearDown() override
    {
        win::SetMessageBoxHandler({});
        std::error_code ignored;
        fs::remove_all(Home(), ignored);
    }
};

testing::Environment* const recordingEnvironment = testing::AddGlobalTestEnvironment(new RecordingEnvironment);

// Mounts of this program's own (root only), so that a test can give the pictures folder a small
// file system. Before main, while the process has a single thread: a namespace change applies only
// to the calling thread and the threads it starts afterwards.
const bool privateMounts =
    ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;

std::string Folder()
{
    return Home() + "/Pictures/Quorvis";
}

// Files of the recording folder with this extension.
std::vector<std::string> Files(const std::string& extension)
{
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Folder(), ec))
        if (e.path().extension() == extension)
            paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

constexpr double kBackground = 300.0;
constexpr double kHot = 340.0;

class FamilyRecording : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        std::error_code ignored;
        fs::remove_all(Folder(), ignored);
        camsim::Options options;
        options.family = GetParam();
        options.scene = camsim::Scene::Still(kBackground).AddRectangle(kHot, 40, 30, 50, 40);
        camera = std::make_unique<camsim::SimulatedCamera>(options);
        QElapsedTimer timer;
        timer.start();
        while (!camera->Start()) {
            ASSERT_LT(timer.elapsed(), 60000) << "GVCP port 3956 stays busy";
            QThread::msleep(200);
        }
        // No air between camera and object: distance 0, or a family-2 camera's transmission of 1.
        if (GetParam() == 2)
            ASSERT_TRUE(camera->SetFloat("AtmosphericTransmission", 1.0));
        else
            ASSERT_TRUE(camera->SetFloat("ObjectDistance", 0.0));
        ASSERT_TRUE(camera->SetFloat("ObjectEmissivity", 1.0));
        window = std::make_unique<QuorvisDlg>();
        window->Create();
        window->show();
        KxDeviceInfoGEV info("127.0.0.1");
        window->ConnectDevice(&info);
        ASSERT_TRUE(window->device && window->acquisitionThread);
        worker = window->acquisitionThread;
        window->DispatchCommand(IdPlay);
        ASSERT_TRUE(WaitForEvents([&] { return worker->framesReceived >= 3; }, 15000ms));

        // The frame every save must hold: the camera's values for the still scene.
        width = worker->width;
        rows = worker->height;
        expected.resize(std::size_t(width) * rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < width; ++c)
                expected[std::size_t(r) * width + c] = std::uint16_t(*camera->ExpectedRawValue(r, c));
    }
    void TearDown() override
    {
        if (window)
            window->TearDownConnection();
        window.reset();
        camera.reset();
    }

    // Every field a file's records must hold for the still scene.
    void CheckRecords(const std::string& path, std::size_t count)
    {
        SCOPED_TRACE(path);
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(recording::ReadFileBytes(path, bytes));
        std::string error;
        const auto records = recording::ReadRecords(bytes, &error);
        EXPECT_TRUE(error.empty()) << error;
        ASSERT_EQ(records.size(), count);
        const int hot = (30 + 20) * width + 40 + 25, background = 5 * width + 5;
        for (const recording::RecordFrame& r : records) {
            ASSERT_EQ(r.width, width);
            ASSERT_EQ(r.height, rows);
            ASSERT_TRUE(r.pixels == expected) << "record at " << r.offset;
            ASSERT_TRUE(r.hasConstants);
            EXPECT_NEAR(r.Kelvin(r.pixels[hot]), kHot, 0.5);
            EXPECT_NEAR(r.Kelvin(r.pixels[background]), kBackground, 0.5);
            EXPECT_NE(r.stampSeconds, 0u);
            EXPECT_EQ(r.triggerMarker, GetParam() == 2 ? 0u : 1u);
        }
    }

    std::unique_ptr<camsim::SimulatedCamera> camera;
    std::unique_ptr<QuorvisDlg> window;
    Thread* worker = nullptr;
    int width = 0, rows = 0;
    std::vector<std::uint16_t> expected;
};

TEST_P(FamilyRecording, SavedFilesHoldTheFramesTheCameraSentAndTheSceneReadsBack)
{
    window->DispatchCommand(IdSaveImg);
    window->DispatchCommand(IdSaveBmp);
    window->DispatchCommand(IdSaveRaw);
    ASSERT_TRUE(WaitForEvents(
        [] { return Files(".img").size() == 1 && Files(".bmp").size() == 1 && Files(".raw").size() == 1; }, 10000ms));
    ASSERT_TRUE(WaitForEvents([&] { return !worker->saveImgRequested && !worker->saveRawRequested; }, 10000ms));
    CheckRecords(Files(".img")[0], 1);

    std::vector<std::uint8_t> raw;
    ASSERT_TRUE(recording::ReadFileBytes(Files(".raw")[0], raw));
    ASSERT_EQ(raw.size(), expected.size() * 2);
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(recording::GetU16(&raw[2 * i]), expected[i]) << i;

    std::vector<std::uint8_t> bitmap;
    ASSERT_TRUE(recording::ReadFileBytes(Files(".bmp")[0], bitmap));
    ASSERT_GE(bitmap.size(), 54u);
    EXPECT_EQ(bitmap[0], 'B');
    EXPECT_EQ(recording::GetU32(&bitmap[18]), std::uint32_t(width));
    EXPECT_EQ(recording::GetU32(&bitmap[22]), std::uint32_t(rows));
    EXPECT_EQ(bitmap.size(), 54u + std::size_t((width * 3 + 3) / 4 * 4) * rows);

    window->SetItemText(IdFrameCount, "100");
    window->DispatchCommand(IdSaveSeq);
    ASSERT_TRUE(worker->seqRecording || worker->seqFramesWritten > 0);
    ASSERT_TRUE(WaitForEvents([&] { return window->seqInProgress == 0; }, 60000ms));
    ASSERT_EQ(Files(".seq").size(), 1u);
    CheckRecords(Files(".seq")[0], 100);
}

TEST_P(FamilyRecording, TheLogWritesALinePerIntervalForFamilyTwoOnly)
{
    window->loggingActive = 1;
    window->logIntervalTicks = 1;
    window->logTickCounter = 0;
    const std::string log = Folder() + "/" + worker->logFileName;
    if (GetParam() != 2) {
        ASSERT_TRUE(WaitForEvents([&] { return window->logTickCounter >= 4; }, 10000ms));
        EXPECT_FALSE(fs::exists(log));
        return;
    }
    ASSERT_TRUE(WaitForEvents(
        [&] {
            std::ifstream in(log);
            return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n') >= 3;
        },
        10000ms));
    std::ifstream in(log, std::ios::binary);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // "YYYY-MM-DD hh:mm:ss sensor housing centre\r": the centre pixel sees the background.
    ASSERT_GT(line.size(), 20u);
    EXPECT_EQ(line.back(), '\r');
    double sensor = 0, housing = 0, centre = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + 20, "%lf %lf %lf", &sensor, &housing, &centre), 3) << line;
    EXPECT_NEAR(centre, kBackground - 273.15, 0.5) << line;
    EXPECT_NE(sensor, 0.0) << line; // the camera's own temperatures
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyRecording, testing::Values(0, 1, 2, 3),
    [](const testing::TestParamInfo<int>& info) { return "Family" + std::to_string(info.param); });

// The disk fills during a sequence: the file keeps every complete record and nothing after them,
// the sequence ends, and the status line under the image says why.
class FullDisk : public FamilyRecording { };

TEST_P(FullDisk, ASequenceKeepsItsCompleteRecordsAndTheStatusLineSaysWhy)
{
    if (!privateMounts)
        GTEST_SKIP() << "no private mount namespace (needs root)";
    const std::string pictures = Home() + "/Pictures";
    // Room for a few records of 320 x 246 (about 160 kB each), not for 100.
    ASSERT_EQ(::mount("tmpfs", pictures.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{pictures};

    window->SetItemText(IdFrameCount, "100");
    window->DispatchCommand(IdSaveSeq);
    ASSERT_TRUE(WaitForEvents([&] { return window->seqInProgress == 0; }, 30000ms));
    EXPECT_TRUE(window->IsItemEnabled(IdSaveSeq));
    ASSERT_TRUE(WaitForEvents(
        [&] {
            const std::string line = window->GetItemText(IdStatusLine).toStdString();
            return line.find("   Recording stopped: disk full") != std::string::npos;
        },
        5000ms))
        << window->GetItemText(IdStatusLine).toStdString();
    ASSERT_EQ(Files(".seq").size(), 1u);
    const std::string path = Files(".seq")[0];
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(recording::ReadFileBytes(path, bytes));
    std::string error;
    const auto records = recording::ReadRecords(bytes, &error);
    EXPECT_TRUE(error.empty()) << error; // the file ends where its last complete record ends
    ASSERT_GE(records.size(), 1u);
    EXPECT_LT(records.size(), 100u);
    CheckRecords(path, records.size());
}

INSTANTIATE_TEST_SUITE_P(Family0, FullDisk, testing::Values(0));

} // namespace
