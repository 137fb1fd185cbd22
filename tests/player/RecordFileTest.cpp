// The player's file model on files the recording code wrote: the record index agrees with a full
// read of the file for every family, frames decode lazily, and damaged files open up to their last
// good record with a message saying where they stopped, while files without a good record are
// refused.
#include "player/RecordFile.h"
#include "PlayerFixtures.h"
#include "recording/ByteOrder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

using namespace playerfixtures;
using player::RecordFile;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(recording::ReadFileBytes(path, bytes)) << path;
    return bytes;
}

void Store(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

class PlayerFile : public ::testing::Test {
protected:
    TempFolder folder;
    Recorder recorder{folder.path};
};

TEST_F(PlayerFile, IndexAndLazyFramesAgreeWithAFullReadForEveryFamily)
{
    for (const FamilyCase& c : FamilyCases()) {
        SCOPED_TRACE(c.name);
        for (bool image : {false, true}) {
            const std::string path = recorder.Write(c, image ? 1 : 4, image);
            std::string error;
            const auto expected = recording::ReadRecords(Bytes(path), &error);
            ASSERT_TRUE(error.empty()) << error;

            RecordFile file;
            ASSERT_TRUE(file.Open(Q(path))) << file.Message().toStdString();
            EXPECT_FALSE(file.Damaged());
            EXPECT_TRUE(file.Message().isEmpty());
            ASSERT_EQ(file.Count(), int(expected.size()));
            EXPECT_EQ(file.GoodBytes(), file.Size());
            // The index holds the fields but no pixel; a frame is decoded when asked for, in any order.
            for (int i : {file.Count() - 1, 0, file.Count() / 2}) {
                const recording::RecordFrame& fields = file.Fields(i);
                EXPECT_TRUE(fields.pixels.empty());
                EXPECT_EQ(fields.stampMilliseconds, expected[std::size_t(i)].stampMilliseconds);
                EXPECT_EQ(fields.triggerCount, expected[std::size_t(i)].triggerCount);
                EXPECT_EQ(fields.R, expected[std::size_t(i)].R);
                const recording::RecordFrame* frame = file.Frame(i);
                ASSERT_NE(frame, nullptr);
                EXPECT_EQ(frame->offset, expected[std::size_t(i)].offset);
                EXPECT_EQ(frame->width, kWidth);
                EXPECT_EQ(frame->height, kRows);
                EXPECT_EQ(frame->pixels, expected[std::size_t(i)].pixels);
            }
            EXPECT_EQ(file.Frame(file.Count()), nullptr);
        }
    }
}

TEST_F(PlayerFile, DamagedFilesOpenUpToTheirLastGoodRecordAndSayWhere)
{
    const FamilyCase c = FamilyCases()[0];
    const auto whole = Bytes(recorder.Write(c, 3));
    const std::size_t record = whole.size() / 3;

    struct Damage {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int good;
        std::size_t stop;
        const char* why;
    };
    std::vector<Damage> cases;
    cases.push_back({"cut inside the last record's pixels", {whole.begin(), whole.end() - 100}, 2, 2 * record,
        "pixel block shorter than its image"});
    cases.push_back({"cut inside the last record's header", {whole.begin(), whole.begin() + 2 * record + 40}, 2,
        2 * record, "shorter than a header"});
    auto pastEnd = whole;
    recording::PutU32(pastEnd.data() + record + 24, 0x7FFFFFF0); // the second record's index
    cases.push_back({"index pointing past the end", pastEnd, 1, record, "index outside the file"});
    auto blockPastEnd = whole;
    recording::PutU32(blockPastEnd.data() + 2 * record + 64 + 12, 0x40000000); // third record's camera data
    cases.push_back({"block pointing past the end", blockPastEnd, 2, 2 * record, "block outside the file"});

    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        const std::string path = folder.path + "/damaged.seq";
        Store(path, d.bytes);
        RecordFile file;
        ASSERT_TRUE(file.Open(Q(path))) << file.Message().toStdString();
        EXPECT_TRUE(file.Damaged());
        EXPECT_EQ(file.Count(), d.good);
        EXPECT_EQ(file.GoodBytes(), d.stop);
        const std::string message = file.Message().toStdString();
        EXPECT_NE(message.find("damaged.seq is damaged"), std::string::npos) << message;
        EXPECT_NE(message.find("stopped at byte " + std::to_string(d.stop)), std::string::npos) << message;
        EXPECT_NE(message.find(d.why), std::string::npos) << message;
        ASSERT_NE(file.Frame(d.good - 1), nullptr); // the last good record still decodes
        EXPECT_EQ(file.Frame(d.good - 1)->pixels.size(), std::size_t(kWidth * kRows));
    }
}

TEST_F(PlayerFile, AnIndexTakenInPartsGrowsToTheWholeFileAndThenKnowsItsDamage)
{
    const std::string path = recorder.Write(FamilyCases()[2], 5);
    const auto whole = Bytes(path);
    Store(path, {whole.begin(), whole.end() - 1}); // the fifth record breaks off
    RecordFile file;
    ASSERT_TRUE(file.Open(Q(path), 2));
    EXPECT_EQ(file.Count(), 2);
    EXPECT_FALSE(file.Indexed());
    EXPECT_FALSE(file.Damaged());
    ASSERT_NE(file.Frame(1), nullptr); // frames show while the index grows
    EXPECT_FALSE(file.IndexMore(1));
    EXPECT_EQ(file.Count(), 3);
    EXPECT_TRUE(file.IndexMore(10));
    EXPECT_TRUE(file.Indexed());
    EXPECT_EQ(file.Count(), 4);
    EXPECT_TRUE(file.Damaged());
    EXPECT_NE(file.Message().toStdString().find("stopped at byte " + std::to_string(4 * (whole.size() / 5))),
        std::string::npos);
    EXPECT_TRUE(file.IndexMore(1));
    EXPECT_EQ(file.Count(), 4);
}

TEST_F(PlayerFile, FilesWithoutAGoodRecordAreRefusedWithAMessage)
{
    const auto whole = Bytes(recorder.Write(FamilyCases()[2], 1));
    auto brokenFirst = whole;
    recording::PutU32(brokenFirst.data() + 28, 0); // an index of zero entries
    const std::string text = "frame,time\n1,2\n";
    struct Refusal {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* says;
    };
    const std::vector<Refusal> cases = {
        {"zero records (empty file)", {}, "is empty"},
        {"a text file", {text.begin(), text.end()}, "is not a radiometric image or sequence"},
        {"a record with an index of zero entries", brokenFirst, "holds no readable radiometric record"},
        {"a header cut short", {whole.begin(), whole.begin() + 30}, "holds no readable radiometric record"},
    };
    for (const Refusal& r : cases) {
        SCOPED_TRACE(r.name);
        const std::string path = folder.path + "/refused.seq";
        Store(path, r.bytes);
        RecordFile file;
        EXPECT_FALSE(file.Open(Q(path)));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.Count(), 0);
        EXPECT_NE(file.Message().toStdString().find(r.says), std::string::npos) << file.Message().toStdString();
    }
    RecordFile missing;
    EXPECT_FALSE(missing.Open(Q(folder.path + "/none.seq")));
    EXPECT_TRUE(missing.Message().startsWith("Cannot open none.seq")) << missing.Message().toStdString();
}

} // namespace
