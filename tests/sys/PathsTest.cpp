#include "sys/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Points HOME and XDG_CONFIG_HOME at a fresh folder for one test.
class PicturesFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        home = temp.path().toStdString();
        Save("HOME", oldHome, hadHome);
        Save("XDG_CONFIG_HOME", oldConfig, hadConfig);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        QDir().mkpath(QString::fromStdString(home + "/.config"));
    }
    void TearDown() override
    {
        Restore("HOME", oldHome, hadHome);
        Restore("XDG_CONFIG_HOME", oldConfig, hadConfig);
    }
    void WriteUserDirs(const std::string& line) { std::ofstream(home + "/.config/user-dirs.dirs") << line << "\n"; }

    QTemporaryDir temp;
    std::string home;

private:
    static void Save(const char* name, std::string& value, bool& had)
    {
        const char* v = std::getenv(name);
        had = v != nullptr;
        if (had)
            value = v;
    }
    static void Restore(const char* name, const std::string& value, bool had)
    {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    std::string oldHome, oldConfig;
    bool hadHome = false, hadConfig = false;
};

TEST_F(PicturesFolderTest, FollowsXdgSetting)
{
    QDir().mkpath(QString::fromStdString(home + "/Bilder"));
    WriteUserDirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"");
    EXPECT_EQ(sys::PicturesFolder(), home + "/Bilder");
}

TEST_F(PicturesFolderTest, FallsBackToPicturesThenHome)
{
    // No setting and no ~/Pictures: the home folder.
    EXPECT_EQ(sys::PicturesFolder(), home);
    // No setting, ~/Pictures present: that folder.
    QDir().mkpath(QString::fromStdString(home + "/Pictures"));
    EXPECT_EQ(sys::PicturesFolder(), home + "/Pictures");
    // A setting naming a missing folder: the home folder, where files can be written.
    WriteUserDirs("XDG_PICTURES_DIR=\"$HOME/Missing\"");
    EXPECT_EQ(sys::PicturesFolder(), home);
}

TEST(CreateLastFolderLevel, CreatesOnlyTheLastLevel)
{
    QTemporaryDir temp;
    const std::string base = temp.path().toStdString();
    EXPECT_TRUE(sys::CreateLastFolderLevel(base + "/Quorvis"));
    EXPECT_TRUE(QDir(QString::fromStdString(base + "/Quorvis")).exists());
    EXPECT_FALSE(sys::CreateLastFolderLevel(base + "/Quorvis")) << "exists already";
    EXPECT_FALSE(sys::CreateLastFolderLevel(base + "/a/b")) << "parent missing";
    EXPECT_FALSE(QDir(QString::fromStdString(base + "/a")).exists());
}

TEST(JoinPath, OneSeparator)
{
    EXPECT_EQ(sys::JoinPath("/x", "y"), "/x/y");
    EXPECT_EQ(sys::JoinPath("/x/", "y"), "/x/y");
    EXPECT_EQ(sys::JoinPath("", "y"), "y");
}

} // namespace
