#include "sys/OutputFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

TEST(OutputFile, WritesBytesAndSeeks)
{
    QTemporaryDir temp;
    const std::string path = (temp.path() + "/out.bin").toStdString();
    sys::OutputFile f;
    ASSERT_EQ(f.Open(path), sys::FileResult::Ok);
    const unsigned char bytes[] = {1, 2, 3, 4, 0, 0xFF};
    EXPECT_EQ(f.Write(bytes, sizeof bytes), sys::FileResult::Ok);
    EXPECT_EQ(f.Position(), 6u);
    EXPECT_EQ(f.Seek(1), sys::FileResult::Ok);
    EXPECT_EQ(f.WriteText("AB"), sys::FileResult::Ok);
    EXPECT_EQ(f.Close(), sys::FileResult::Ok);

    QFile in(QString::fromStdString(path));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(),
        QByteArray("\x01"
                   "AB"
                   "\x04\x00\xFF",
            6));
}

TEST(OutputFile, TruncatesAndAppends)
{
    QTemporaryDir temp;
    const std::string path = (temp.path() + "/log.txt").toStdString();
    ASSERT_EQ(sys::WriteWholeFile(path, "old content", 11), sys::FileResult::Ok);
    ASSERT_EQ(sys::WriteWholeFile(path, "new", 3), sys::FileResult::Ok);
    sys::OutputFile f;
    ASSERT_EQ(f.Open(path, sys::OutputFile::Mode::Append), sys::FileResult::Ok);
    EXPECT_EQ(f.WriteText(" line\n"), sys::FileResult::Ok);
    f.Close();
    QFile in(QString::fromStdString(path));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), QByteArray("new line\n"));
}

TEST(OutputFile, ReportsDiskFullApartFromOtherFailures)
{
    sys::OutputFile full;
    ASSERT_EQ(full.Open("/dev/full"), sys::FileResult::Ok);
    std::vector<char> block(4096, 'x');
    EXPECT_EQ(full.Write(block.data(), block.size()), sys::FileResult::DiskFull);

    sys::OutputFile missing;
    EXPECT_EQ(missing.Open("/nonexistent-folder/x.bin"), sys::FileResult::OpenFailed);
    EXPECT_EQ(missing.Write("x", 1), sys::FileResult::NotOpen);
    EXPECT_EQ(sys::WriteWholeFile("/dev/full", block.data(), block.size()), sys::FileResult::DiskFull);
}

} // namespace
