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

TEST(OutputFile, CreatesNewFilesOnlyAndCutsBack)
{
    QTemporaryDir temp;
    const std::string path = (temp.path() + "/new.bin").toStdString();
    const std::string link = (temp.path() + "/link.bin").toStdString();
    ASSERT_TRUE(
        QFile::link(QString::fromStdString(temp.path().toStdString() + "/absent"), QString::fromStdString(link)));
    sys::OutputFile f;
    ASSERT_EQ(f.Open(path, sys::OutputFile::Mode::CreateNew), sys::FileResult::Ok);
    EXPECT_EQ(f.Write("abcdef", 6), sys::FileResult::Ok);
    EXPECT_EQ(f.Truncate(2), sys::FileResult::Ok);
    EXPECT_EQ(f.Write("Z", 1), sys::FileResult::Ok);
    f.Close();
    EXPECT_EQ(f.Open(path, sys::OutputFile::Mode::CreateNew), sys::FileResult::OpenFailed);
    EXPECT_EQ(f.Open(link, sys::OutputFile::Mode::CreateNew), sys::FileResult::OpenFailed); // a dangling link too
    EXPECT_FALSE(QFile::exists(temp.path() + "/absent"));
    QFile in(QString::fromStdString(path));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), QByteArray("abZ"));
    EXPECT_TRUE(sys::RemoveFile(path));
    EXPECT_FALSE(sys::RemoveFile(path));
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
