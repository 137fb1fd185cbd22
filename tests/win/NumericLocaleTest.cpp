// On a desktop whose language writes numbers with a decimal comma, the program still formats and
// parses them with a point once its start-up has run.
#include "win/Application.h"
#include "win/DataExchange.h"

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class StartUpOnly : public win::Application {
public:
    bool StartUp() override
    {
        InitApplication(QStringLiteral("Quorvis test"));
        return false;
    }
};

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

class CommaLocale : public ::testing::Test {
protected:
    // Compiles a German locale into a private folder (the system may have none installed) and
    // makes it the whole program's locale, as a German desktop session would.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        ASSERT_TRUE(folder->isValid());
        const std::string path = folder->path().toStdString();
        const std::string command = "localedef -c -i de_DE -f UTF-8 '" + path + "/de_DE.UTF-8' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());
        ::setenv("LOCPATH", path.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        ::unsetenv("LOCPATH");
        delete folder;
        folder = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the locale could not be built (localedef)";
        // The environment really writes commas, or the test below would prove nothing.
        ASSERT_EQ(Format("%.1f", 66.9), "66,9");
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    static QTemporaryDir* folder;
};

QTemporaryDir* CommaLocale::folder = nullptr;

TEST_F(CommaLocale, StartUpFormatsAndParsesWithAPoint)
{
    StartUpOnly app;
    app.StartUp();

    EXPECT_EQ(Format("%.1f", 66.9), "66.9");
    EXPECT_EQ(Format("%.2f", -273.15), "-273.15");

    double value = 0;
    ASSERT_TRUE(win::ParseDouble(QStringLiteral("25.5"), value));
    EXPECT_DOUBLE_EQ(value, 25.5);
    EXPECT_FALSE(win::ParseDouble(QStringLiteral("25,5"), value));

    EXPECT_EQ(
        win::MessageEnterNumberBetween(-273.15, 5000), QStringLiteral("Enter a number between -273.15 and 5000."));
    EXPECT_EQ(QLocale().toString(1.5), QStringLiteral("1.5"));
}

} // namespace
