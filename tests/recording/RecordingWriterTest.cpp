// The writers on real files, each file read back through the reader: images and sequences of both
// kinds, raw files, names that never replace a file, the sequence lifecycle, refused frames that
// leave no file, and a full disk that keeps the complete records.
#include "recording/RecordingWriter.h"
#include "RecordFixtures.h"
#include "recording/ByteOrder.h"
#include "recording/RecordReader.h"
#include "sys/OutputFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace recording;
using fixtures::TestFrame;

namespace {

class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the X characters in place, so the name has to be a writable array and
        // not a string literal.
        char name[] = "/tmp/quorvis-recording-XXXXXX";
        path = ::mkdtemp(name) ? name : "";
    }
    ~TempFolder()
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
};

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    // With an error code, a folder that does not exist gives an empty list instead of an
    // exception; the refused-frame test may ask before a folder was made.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted to compare with fixed lists. In that
    // order '.' comes before '_', which puts the plain name ahead of "_1".
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::uint8_t> Bytes(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ReadFileBytes(path, bytes)) << path;
    return bytes;
}

RadiometricState FamilyTwoModel()
{
    RadiometricState s;
    s.cameraFamily = 2;
    s.planck.R = 400000;
    s.planck.B = 1428.0;
    s.planck.F = 1.0;
    s.planck.O = 500.0;
    return s;
}

class Writer : public ::testing::Test {
protected:
    // Reads base.path on each call, so a test that swaps the path sends later records to another
    // folder. Stamp, range (3000, 400) and trigger count (5) are fixed, and the read-back checks
    // rely on them.
    FrameRecord RecordOf(KxBuffer& frame, int width, int height, int family, const RadiometricState& model = {})
    {
        return FrameRecord{
            frame, FrameStamp{1706707503, 420, -60}, width, height, family, 3000, 400, 5, base.path, model};
    }
    std::string Folder() const { return base.path + "/Quorvis"; }

    TempFolder base;
    std::vector<std::string> stops;
    // The fixed clock makes every name start with 20240131_142503, so a second file of the same
    // kind must take a suffix. The second callback collects the reasons for stops and refusals in
    // stops.
    RecordingWriter writer{{{}, [this](const std::string& why) { stops.push_back(why); }}, [] {
                               return sys::LocalTime{2024, 1, 31, 14, 25, 3, 0};
                           }};
};

TEST_F(Writer, ComposedImageOf320x240ReadsBackWithItsFieldsAndTemperatures)
{
    TestFrame frame(320, 240, 240);
    writer.SaveImgComposed(RecordOf(frame, 320, 240, 2, FamilyTwoModel()));
    ASSERT_EQ(FilesIn(Folder()), std::vector<std::string>{"20240131_142503.img"});
    const auto bytes = Bytes(Folder() + "/20240131_142503.img");
    EXPECT_EQ(bytes.size(), 2236u + 32u + 320u * 240u * 2u);
    // The pixels are the last bytes of the file and are stored exactly as they lie in the frame.
    EXPECT_TRUE(std::equal(bytes.end() - 320 * 240 * 2, bytes.end(), frame.bytes.begin()));

    std::string error;
    const auto records = ReadRecords(bytes, &error);
    ASSERT_EQ(records.size(), 1u) << error;
    const RecordFrame& r = records[0];
    EXPECT_EQ(r.width, 320);
    EXPECT_EQ(r.height, 240);
    EXPECT_EQ(r.pixels[0], 1000);
    // The test pattern wraps at 16 bits: 1000 + 7 * 76799 = 538593, which is stored as 14305.
    EXPECT_EQ(r.pixels.back(), std::uint16_t(1000 + 7 * (320 * 240 - 1)));
    EXPECT_EQ(r.stampSeconds, 1706707503u);
    EXPECT_EQ(r.stampMilliseconds, 420u);
    EXPECT_EQ(r.stampTimezone, -60);
    EXPECT_EQ(r.rangeMid, 3000);
    EXPECT_EQ(r.rangeSpan, 400);
    // RecordOf passes a trigger count of 5, but a composed record does not store it, so marker and
    // count read back as zero.
    EXPECT_EQ(r.triggerMarker, 0u);
    EXPECT_EQ(r.triggerCount, 0);
    // R is recovered from two rounded floats and needs a tolerance, while O is stored as an
    // integer and comes back exactly.
    EXPECT_NEAR(r.R, 400000.0, 1.0);
    EXPECT_EQ(r.O, 500.0);
    // The record alone converts as the model does.
    RadiometricState model = FamilyTwoModel();
    // The record is compared with the model at object distance zero; Recompute runs after that
    // change and before the first conversion.
    model.object.objectDistance = 0.0;
    model.Recompute();
    for (std::uint16_t s : {std::uint16_t(2000), std::uint16_t(9000), std::uint16_t(30000)})
        EXPECT_NEAR(r.Kelvin(s), model.SignalToKelvinOffset(s), 0.01) << s;
}

TEST_F(Writer, TrailerImageAndSequenceRecordsOfA640x480Frame)
{
    for (bool pixelFirst : {false, true}) {
        SCOPED_TRACE(pixelFirst ? "pixel entry first" : "camera data first");
        TempFolder folder;
        // Swapping in a new folder lets both rounds expect the same unsuffixed names. The swap at
        // the end of the loop hands the paths back, and each TempFolder removes whichever folder
        // it then holds.
        base.path.swap(folder.path);
        TestFrame frame(640, 480, 483);
        fixtures::WriteSkeleton(frame, pixelFirst);
        frame.Trailer()[2] = 0x01;
        frame.Trailer()[3] = 0x04;
        writer.SaveImgFromTrailer(RecordOf(frame, 640, 480, 1));
        std::atomic<bool> recording{true};
        std::atomic<std::int32_t> written{0};
        std::string path;
        sys::OutputFile file;
        SequenceRecording sequence{recording, written, 2, path, file};
        fixtures::WriteSkeleton(frame, pixelFirst); // a fresh skeleton, as the next frame brings
        writer.AppendSeqFromTrailer(RecordOf(frame, 640, 480, 1), sequence);
        // This frame is not given a new skeleton, so it also shows that a trailer already
        // completed in place can be completed again.
        writer.AppendSeqFromTrailer(RecordOf(frame, 640, 480, 1), sequence);
        EXPECT_FALSE(recording);
        // A sequence that reaches its target keeps its count, unlike one ended by a refusal or a
        // failed write, where written goes back to 0.
        EXPECT_EQ(written, 2);

        const auto image = Bytes(Folder() + "/20240131_142503.img");
        // An image stores all 483 received lines, trailer included, after 2268 bytes of head; the
        // sequence records below hold 480 rows.
        EXPECT_EQ(image.size(), 64u + 64u + 2108u + 32u + 640u * 483u * 2u);
        auto records = ReadRecords(image);
        ASSERT_EQ(records.size(), 1u);
        // The geometry carries the received 483 lines, while the reader still reports 480 picture
        // rows as the height.
        EXPECT_EQ(records[0].geometryHeight, 483);
        EXPECT_EQ(records[0].height, 480);
        EXPECT_EQ(records[0].pixelData.size(), 640u * 483u * 2u);
        EXPECT_EQ(records[0].eventFlags, 0x8021u);
        EXPECT_EQ(records[0].triggerMarker, 1u);
        EXPECT_EQ(records[0].triggerCount, 5);
        // R and O are the skeleton's own constants, since RecordOf was given a default model here.
        EXPECT_NEAR(records[0].R, 2250000.0, 1.0);
        EXPECT_EQ(records[0].O, -4000.0);

        EXPECT_EQ(path, Folder() + "/20240131_142503.seq");
        const auto seq = Bytes(path);
        const std::size_t recordLength = 64 + 64 + 2108 + 32 + 640 * 480 * 2;
        EXPECT_EQ(seq.size(), 2 * recordLength);
        std::string error;
        records = ReadRecords(seq, &error);
        ASSERT_EQ(records.size(), 2u) << error;
        // Records follow each other without padding, so the second starts exactly one record
        // length into the file.
        EXPECT_EQ(records[1].offset, recordLength);
        for (const RecordFrame& r : records) {
            EXPECT_EQ(r.geometryHeight, 480);
            EXPECT_EQ(r.pixelData.size(), 640u * 480u * 2u);
            EXPECT_TRUE(std::equal(r.pixelData.begin(), r.pixelData.end(), frame.bytes.begin()));
            EXPECT_EQ(GetU16(r.cameraData.data() + 4), 480u);
        }
        base.path.swap(folder.path);
    }
}

TEST_F(Writer, AShortFrameStillAnnouncesItsBufferInAnImage)
{
    // 88 lines of 128 bytes are 11264 acquired bytes; the 512 spare bytes raise the buffer to
    // 11776.
    TestFrame frame(64, 8, 8 + 80, 64 * 2 * 4); // four more lines of buffer than received
    fixtures::WriteSkeleton(frame);
    writer.SaveImgFromTrailer(RecordOf(frame, 64, 8, 0));
    const auto bytes = Bytes(Folder() + "/20240131_142503.img");
    EXPECT_EQ(bytes.size(), 64u + 64u + 2108u + 32u + frame.GetAcquiredSize());
    // 64 + 32 + 16 is the size field of the second index entry. It announces 11776 + 32 bytes
    // although the file holds 11264 bytes of pixel data, and the reader must accept that last
    // record and return what is there.
    EXPECT_EQ(GetU32(bytes.data() + 64 + 32 + 16), frame.GetSize() + 32u);
    std::string error;
    const auto records = ReadRecords(bytes, &error);
    ASSERT_EQ(records.size(), 1u) << error;
    EXPECT_EQ(records[0].pixelData.size(), frame.GetAcquiredSize());
}

TEST_F(Writer, NamesNeverReplaceAFileNorFollowALink)
{
    TestFrame frame(16, 4, 4);
    // The folder is made by hand because the link has to be in place before the first save;
    // elsewhere the writer creates it.
    fs::create_directory(Folder());
    const std::string target = base.path + "/elsewhere";
    std::ofstream(target) << "keep";
    // The link occupies the first raw name. Opening it for writing would overwrite the target, so
    // the two raw files must become _1 and _2.
    fs::create_symlink(target, Folder() + "/20240131_142503.raw");
    writer.SaveRaw(RecordOf(frame, 16, 4, 2));
    writer.SaveRaw(RecordOf(frame, 16, 4, 2));
    writer.SaveImgComposed(RecordOf(frame, 16, 4, 2, FamilyTwoModel()));
    writer.SaveImgComposed(RecordOf(frame, 16, 4, 2, FamilyTwoModel()));
    // Suffixes are counted per extension: the link pushes the raw files to _1 and _2, while the
    // first image still gets the plain name.
    EXPECT_EQ(FilesIn(Folder()),
        (std::vector<std::string>{"20240131_142503.img", "20240131_142503.raw", "20240131_142503_1.img",
            "20240131_142503_1.raw", "20240131_142503_2.raw"}));
    EXPECT_EQ(Bytes(target), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    const auto raw = Bytes(Folder() + "/20240131_142503_2.raw");
    EXPECT_EQ(raw, std::vector<std::uint8_t>(frame.bytes.begin(), frame.bytes.begin() + 16 * 4 * 2));
}

TEST_F(Writer, BitmapIsStoredUnderAFreeNameAndAFailureIsReportedWithItsCode)
{
    std::vector<std::string> failures;
    // A writer of its own, because the fixture's one has no callback for bitmap failures.
    RecordingWriter bitmaps{{[&](const std::string& code) { failures.push_back(code); }, {}}, [] {
                                return sys::LocalTime{2024, 1, 31, 14, 25, 3, 0};
                            }};
    TestFrame frame(4, 2, 2);
    KxBuffer display;
    ASSERT_TRUE(display.GetImage()->Alloc(4, 2, KxPixelRGB8).IsOK());
    bitmaps.SaveBitmap(RecordOf(frame, 4, 2, 0), display);
    bitmaps.SaveBitmap(RecordOf(frame, 4, 2, 0), display);
    EXPECT_EQ(FilesIn(Folder()), (std::vector<std::string>{"20240131_142503.bmp", "20240131_142503_1.bmp"}));
    // A BMP has 14 + 40 = 54 header bytes. A row of 4 RGB8 pixels is 12 bytes, already a multiple
    // of 4, so there is no padding.
    EXPECT_EQ(Bytes(Folder() + "/20240131_142503.bmp").size(), 54u + 2u * 12u);
    EXPECT_TRUE(failures.empty());

    KxBuffer empty; // the writer refuses it: nothing is left under its name
    bitmaps.SaveBitmap(RecordOf(frame, 4, 2, 0), empty);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(failures[0].empty());
    EXPECT_EQ(FilesIn(Folder()).size(), 2u);
}

TEST_F(Writer, RawFileHoldsThePixelRowsOnlyAndNoHeader)
{
    TestFrame frame(640, 480, 483);
    writer.SaveRaw(RecordOf(frame, 640, 480, 1));
    const auto raw = Bytes(Folder() + "/20240131_142503.raw");
    ASSERT_EQ(raw.size(), 640u * 480u * 2u);
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), frame.bytes.begin()));
}

// The state a sequence keeps between frames. The writer changes these members through the
// SequenceRecording that Of returns, so this object must outlive it.
struct Sequence {
    std::atomic<bool> recording{true};
    std::atomic<std::int32_t> written{0};
    std::string path;
    sys::OutputFile file;
    SequenceRecording Of(std::int32_t target) { return {recording, written, target, path, file}; }
};

TEST_F(Writer, SequenceRunsToItsTargetAndAFrameCountOfZeroRecordsOneFrame)
{
    const RadiometricState model = FamilyTwoModel();
    for (std::int32_t target : {0, 1, 3}) {
        SCOPED_TRACE(target);
        TempFolder folder;
        base.path.swap(folder.path);
        Sequence s;
        auto sequence = s.Of(target);
        TestFrame frame(16, 4, 4, 6);
        // Marks the 6 spare bytes as received: 134 bytes against 128 for the rows.
        frame.SetAcquired(frame.GetSize()); // more than the rows: a sequence record still holds only them
        int calls = 0;
        // The limit of 10 calls ends the test if the writer does not clear recording.
        while (s.recording && calls < 10) {
            ++calls;
            writer.AppendSeqComposed(RecordOf(frame, 16, 4, 2, model), sequence);
        }
        // The target is checked after a record is written, so 0 still yields one record, the same
        // as 1.
        const int expected = std::max(target, 1);
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(s.written, expected);
        EXPECT_FALSE(s.file.IsOpen());
        std::string error;
        const auto records = ReadRecords(Bytes(s.path), &error);
        EXPECT_EQ(records.size(), std::size_t(expected)) << error;
        EXPECT_TRUE(error.empty()) << error;
        base.path.swap(folder.path);
    }
}

TEST_F(Writer, RefusedFramesLeaveNoFileAndEndASequenceWithItsRecords)
{
    // 71 lines of 32 bytes give 2272 trailer bytes, just enough for the 2268 the skeleton needs.
    TestFrame good(16, 4, 4 + 71);
    fixtures::WriteSkeleton(good);
    TestFrame hostile(16, 4, 4 + 71);
    fixtures::WriteSkeleton(hostile);
    PutU32(hostile.Trailer() + 32 + 28, 0xFFFFFFFF);
    // Three of four rows: 96 bytes where the picture needs 128.
    TestFrame tooShort(16, 4, 3);

    writer.SaveImgFromTrailer(RecordOf(hostile, 16, 4, 0));
    writer.SaveImgComposed(RecordOf(tooShort, 16, 4, 2));
    writer.SaveRaw(RecordOf(tooShort, 16, 4, 2));
    Sequence first;
    auto firstSequence = first.Of(5);
    writer.AppendSeqFromTrailer(RecordOf(hostile, 16, 4, 0), firstSequence);
    EXPECT_FALSE(first.recording);
    // The frame is checked before a file is opened, so even the first frame of a sequence leaves
    // nothing behind.
    EXPECT_TRUE(FilesIn(Folder()).empty());
    // One report for each refusal: two images, one raw file and one sequence.
    EXPECT_EQ(stops.size(), 4u);

    Sequence s;
    auto sequence = s.Of(5);
    writer.AppendSeqFromTrailer(RecordOf(good, 16, 4, 0), sequence);
    fixtures::WriteSkeleton(good);
    writer.AppendSeqFromTrailer(RecordOf(good, 16, 4, 0), sequence);
    writer.AppendSeqFromTrailer(RecordOf(hostile, 16, 4, 0), sequence);
    EXPECT_FALSE(s.recording);
    // The count is reset although the file keeps its two complete records.
    EXPECT_EQ(s.written, 0);
    EXPECT_FALSE(s.file.IsOpen());
    std::string error;
    EXPECT_EQ(ReadRecords(Bytes(s.path), &error).size(), 2u);
    EXPECT_TRUE(error.empty()) << error;
}

// A write failure part-way through a record: the file-size limit makes the system refuse the rest.
TEST_F(Writer, AFailedWriteCutsASequenceBackToItsLastCompleteRecord)
{
    const std::size_t recordLength = 2236 + 32 + 16 * 4 * 2;
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit = old;
    // A record is 2396 bytes, so three fit into 7288 and the fourth fails after 100 bytes. The
    // signal is ignored because its default action would end the process instead of letting the
    // write fail. Lowering just the soft limit allows it to be raised again without privileges.
    limit.rlim_cur = 3 * recordLength + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

    Sequence s;
    auto sequence = s.Of(10);
    TestFrame frame(16, 4, 4);
    for (int i = 0; i < 10 && s.recording; ++i)
        writer.AppendSeqComposed(RecordOf(frame, 16, 4, 2, FamilyTwoModel()), sequence);
    TestFrame image(16, 4, 4);
    writer.SaveImgComposed(RecordOf(image, 16, 4, 2, FamilyTwoModel())); // fits alone
    // The limit holds for the whole process, so it is lifted before the checks, which may return
    // early.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);

    EXPECT_FALSE(s.recording);
    EXPECT_EQ(s.written, 0);
    const auto bytes = Bytes(s.path);
    // The 100 bytes of the fourth record must be cut off again, leaving 3 * 2396 = 7188.
    EXPECT_EQ(bytes.size(), 3 * recordLength);
    std::string error;
    EXPECT_EQ(ReadRecords(bytes, &error).size(), 3u);
    EXPECT_TRUE(error.empty()) << error;
    // A single stop also shows that the image, written under the same limit, succeeded; the limit
    // applies to each file separately.
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0], sys::FileResultText(sys::FileResult::WriteFailed));
}

// A full disk for real: a small file system in a mount namespace of this process (needs root).
TEST_F(Writer, AFullDiskKeepsTheCompleteRecordsAndRemovesAnIncompleteImage)
{
    // The order matters: the namespace is separated first, then made private so that mounts do not
    // spread to the host, and then a 64 KiB file system covers the test folder.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", base.path.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "no private mount namespace (needs root)";
    }
    Sequence s;
    auto sequence = s.Of(1000);
    TestFrame frame(32, 16, 16);
    // A record is 3292 bytes, so at most 19 fit into 65536 and the loop ends long before its 1000
    // frames.
    const std::size_t recordLength = 2236 + 32 + 32 * 16 * 2;
    int frames = 0;
    for (; frames < 1000 && s.recording; ++frames)
        writer.AppendSeqComposed(RecordOf(frame, 32, 16, 2, FamilyTwoModel()), sequence);
    EXPECT_FALSE(s.recording);
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops.back(), "disk full");
    const auto bytes = Bytes(s.path);
    EXPECT_GT(bytes.size(), 0u);
    EXPECT_EQ(bytes.size() % recordLength, 0u);
    std::string error;
    const auto records = ReadRecords(bytes, &error);
    EXPECT_EQ(records.size(), bytes.size() / recordLength);
    // The loop counts the failing call too, since the increment runs before the condition sees
    // recording cleared.
    EXPECT_EQ(int(records.size()), frames - 1); // every record but the one that did not fit
    EXPECT_TRUE(error.empty()) << error;

    // The disk is nearly full: an image that does not fit is removed, not left half written.
    TestFrame big(320, 240, 240);
    // The image needs 155868 bytes, more than the whole file system, so it fails however much room
    // the sequence left.
    writer.SaveImgComposed(RecordOf(big, 320, 240, 2, FamilyTwoModel()));
    EXPECT_EQ(FilesIn(Folder()), std::vector<std::string>{fs::path(s.path).filename().string()});
    ::umount(base.path.c_str());
}

} // namespace
