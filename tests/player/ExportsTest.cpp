// The player's values and exports on recorded scenes: temperatures by each record's own constants
// and recomputed with object parameters, statistics with hot and cold spots, the CSV, TIFF, PNG
// and sequence-statistics files, and the command-line exports with their exit status.
#include "player/Exports.h"
#include "PlayerFixtures.h"
#include "player/Cli.h"
#include "player/FrameValues.h"
#include "player/Picture.h"
#include "player/RecordFile.h"

#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace playerfixtures;
using player::Unit;

namespace {

// The PNG picture draws text, which needs the GUI application of the test support.

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The rows of a CSV file, each split at commas.
std::vector<QStringList> ReadCsv(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    std::vector<QStringList> rows;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.isEmpty())
            rows.push_back(QString::fromLatin1(line).split(QLatin1Char(',')));
    }
    return rows;
}

class PlayerExports : public ::testing::Test {
protected:
    QString Out(const char* name) const { return Q(folder.path + "/") + QLatin1String(name); }
    TempFolder folder;
    Recorder recorder{folder.path};
};

TEST_F(PlayerExports, CsvOfAStillSceneGivesItsTemperaturesForEveryFamily)
{
    for (const FamilyCase& c : FamilyCases()) {
        SCOPED_TRACE(c.name);
        player::RecordFile file;
        ASSERT_TRUE(file.Open(Q(recorder.Write(c, 1, true))));
        const recording::RecordFrame* frame = file.Frame(0);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(frame->hasConstants);
        player::ValueTable table;
        table.Prepare(*frame, Unit::Celsius, {});
        QString error;
        ASSERT_TRUE(player::WriteValuesCsv(*frame, table, Out("scene.csv"), error)) << error.toStdString();
        const auto rows = ReadCsv(Out("scene.csv"));
        ASSERT_EQ(rows.size(), std::size_t(kRows));
        double worst = 0.0;
        for (int y = 0; y < kRows; ++y) {
            ASSERT_EQ(rows[std::size_t(y)].size(), kWidth);
            for (int x = 0; x < kWidth; ++x) {
                bool ok = false;
                const double celsius = rows[std::size_t(y)][x].toDouble(&ok);
                ASSERT_TRUE(ok) << rows[std::size_t(y)][x].toStdString();
                worst = std::max(worst, std::abs(celsius - (SceneKelvin(x, y) - 273.15)));
            }
        }
        EXPECT_LT(worst, 0.5);
    }
}

TEST_F(PlayerExports, UnitsAndObjectParametersConvertThroughTheModel)
{
    for (const FamilyCase& c : {FamilyCases()[0], FamilyCases()[2]}) {
        SCOPED_TRACE(c.name);
        // The camera sees a body of emissivity 0.7 before a 293.15 K surrounding.
        player::RecordFile file;
        ASSERT_TRUE(file.Open(Q(recorder.Write(c, 1, false, 0.7))));
        const recording::RecordFrame& frame = *file.Frame(0);
        const std::uint16_t hot = frame.pixels[5 * kWidth + 22];
        ObjectParameters object;
        object.emissivity = 0.7;
        object.reflectedTemperature = 293.15;
        object.objectDistance = 0.0;
        const player::Conversion recompute{object};
        EXPECT_NEAR(player::KelvinOf(frame, recompute, hot), 350.0, 0.5);
        EXPECT_LT(player::KelvinOf(frame, {}, hot), 340.0); // taken as a black body it reads colder

        player::ValueTable table;
        const double kelvin = player::KelvinOf(frame, recompute, hot);
        const struct {
            Unit unit;
            double expected;
        } units[] = {{Unit::Kelvin, kelvin}, {Unit::Celsius, kelvin - 273.15},
            {Unit::Fahrenheit, (kelvin - 273.15) * 1.8 + 32.0}, {Unit::Signal, double(hot)}};
        for (const auto& u : units) {
            table.Prepare(frame, u.unit, recompute);
            EXPECT_NEAR(table[hot], u.expected, 1e-9) << int(u.unit);
        }
    }
}

TEST_F(PlayerExports, StatisticsFindTheHotAndColdSpotsAndMeasureARectangle)
{
    player::RecordFile file;
    ASSERT_TRUE(file.Open(Q(recorder.Write(FamilyCases()[4], 1))));
    const recording::RecordFrame& frame = *file.Frame(0);
    player::ValueTable table;
    table.Prepare(frame, Unit::Kelvin, {});

    const player::Statistics whole = player::Measure(frame, table);
    EXPECT_EQ(whole.count, std::size_t(kWidth * kRows));
    EXPECT_NEAR(whole.max, 350.0, 0.5);
    EXPECT_NEAR(whole.min, 260.0, 0.5);
    EXPECT_EQ(whole.hot, QPoint(20, 4)); // the first of the hot square's pixels
    EXPECT_EQ(whole.cold, QPoint(4, 14));

    // Background columns 10..13 of rows 0..1: 293.15 + 0.05 x, averaging x = 11.5.
    const player::Statistics area = player::Measure(frame, table, QRect(10, 0, 4, 2));
    EXPECT_EQ(area.count, 8u);
    EXPECT_NEAR(area.min, 293.15 + 0.5, 0.05);
    EXPECT_NEAR(area.max, 293.15 + 0.65, 0.05);
    EXPECT_NEAR(area.average, 293.15 + 0.575, 0.05);
    EXPECT_EQ(area.hot, QPoint(13, 0));
    // A rectangle reaching past the frame is clipped to it.
    const player::Statistics corner = player::Measure(frame, table, QRect(30, 22, 10, 10));
    EXPECT_EQ(corner.count, 4u);
}

TEST_F(PlayerExports, TiffHoldsTheRawValuesAndPngThePictureWithItsColourBar)
{
    player::RecordFile file;
    ASSERT_TRUE(file.Open(Q(recorder.Write(FamilyCases()[1], 2))));
    const recording::RecordFrame& frame = *file.Frame(1);
    QString error;
    ASSERT_TRUE(player::WriteRawTiff(frame, Out("raw.tiff"), error)) << error.toStdString();
    QImageReader reader(Out("raw.tiff"));
    EXPECT_EQ(reader.format(), "tiff");
    const QImage back = reader.read();
    ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
    ASSERT_EQ(back.format(), QImage::Format_Grayscale16);
    ASSERT_EQ(back.size(), QSize(kWidth, kRows));
    for (int y = 0; y < kRows; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(back.constScanLine(y));
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(row[x], frame.pixels[std::size_t(y * kWidth + x)]) << x << "," << y;
    }

    player::ValueTable table;
    table.Prepare(frame, Unit::Celsius, {});
    const pipeline::DisplayRange range = player::AutoRange(frame);
    const QImage picture = player::PictureWithColourBar(frame, table, range, pipeline::IronPalette());
    ASSERT_TRUE(player::WritePng(picture, Out("picture.png"), error)) << error.toStdString();
    const QImage png(Out("picture.png"));
    ASSERT_EQ(png.size(), picture.size());
    EXPECT_GT(png.width(), kWidth * 10 + 24); // the frame scaled up, the bar and its labels beside it
    // The frame's hottest pixel shows the palette's last entry, the coldest its first.
    const std::uint8_t* top = pipeline::IronPalette().data() + 3 * 127;
    const std::uint8_t* bottom = pipeline::IronPalette().data();
    const int scale = 240 / kRows;
    EXPECT_EQ(png.pixelColor(16 + 22 * scale + 5, 16 + 5 * scale + 5), QColor(top[0], top[1], top[2]));
    EXPECT_EQ(png.pixelColor(16 + 5 * scale + 5, 16 + 15 * scale + 5), QColor(bottom[0], bottom[1], bottom[2]));
    player::ValueTable kelvin;
    kelvin.Prepare(frame, Unit::Kelvin, {});
    EXPECT_EQ(player::TopLabel(kelvin, range), "351.0 K"); // the second frame's hot square
    EXPECT_EQ(player::BottomLabel(kelvin, range), "261.0 K");
}

TEST_F(PlayerExports, ColourBarTicksAreRoundValuesAtTheirPlaces)
{
    player::RecordFile file;
    ASSERT_TRUE(file.Open(Q(recorder.Write(FamilyCases()[2], 1))));
    const recording::RecordFrame& frame = *file.Frame(0);
    player::ValueTable table;
    table.Prepare(frame, Unit::Celsius, {});
    const pipeline::DisplayRange range = player::AutoRange(frame);
    const auto ticks = player::ColourBarTicks(table, range, 6);
    // -13.15 .. 76.85 °C in at most 6 steps: steps of 20.
    ASSERT_EQ(ticks.size(), 4u);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].value, 20.0 * double(i));
        EXPECT_EQ(ticks[i].text, QString::number(20 * i));
        const int raw = range.min + int(std::lround(ticks[i].position * (range.max - range.min)));
        EXPECT_NEAR(table[std::uint16_t(raw)], ticks[i].value, 0.1);
        if (i > 0) {
            EXPECT_GT(ticks[i].position, ticks[i - 1].position);
        }
    }
}

TEST_F(PlayerExports, SequenceStatisticsHaveOneLinePerFrameOfTheFrameOrARectangle)
{
    player::RecordFile file;
    ASSERT_TRUE(file.Open(Q(recorder.Write(FamilyCases()[3], 12))));
    QString error;
    std::vector<int> progress;
    ASSERT_TRUE(player::WriteSequenceStatistics(file, 1, 10, Unit::Kelvin, {}, {}, Out("stats.csv"), error,
        [&](int done, int total) {
            EXPECT_EQ(total, 10);
            progress.push_back(done);
        }))
        << error.toStdString();
    EXPECT_EQ(progress.size(), 10u);
    auto rows = ReadCsv(Out("stats.csv"));
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0].join(','), "frame,time,min_K,max_K,average_K");
    for (int i = 1; i <= 10; ++i) {
        const QStringList& r = rows[std::size_t(i)];
        ASSERT_EQ(r.size(), 5);
        EXPECT_EQ(r[0].toInt(), i + 1);
        EXPECT_EQ(r[1], QStringLiteral("1706707503.%1").arg(40 * i, 3, 10, QChar('0')));
        EXPECT_NEAR(r[2].toDouble(), 260.0 + i, 0.5);
        EXPECT_NEAR(r[3].toDouble(), 350.0 + i, 0.5);
    }
    ASSERT_TRUE(
        player::WriteSequenceStatistics(file, 0, 0, Unit::Celsius, {}, QRect(20, 4, 6, 6), Out("hot.csv"), error));
    rows = ReadCsv(Out("hot.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[1][4].toDouble(), 350.0 - 273.15, 0.5); // the hot square alone
    EXPECT_FALSE(player::WriteSequenceStatistics(file, 5, 12, Unit::Celsius, {}, {}, Out("x.csv"), error));
    EXPECT_FALSE(QFile::exists(Out("x.csv")));
}

TEST_F(PlayerExports, CommandLineExportsAndTheirExitStatus)
{
    const QString seq = Q(recorder.Write(FamilyCases()[2], 3));
    const QString text = Out("notes.txt");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a record\n");
    }
    std::FILE* sink = std::tmpfile();
    const struct {
        const char* name;
        QStringList arguments;
        int status;
    } cases[] = {
        {"csv of frame 2", {"--export", "csv", "--frames", "2", "--unit", "K", seq, "-o", Out("f2.csv")}, 0},
        {"tiff of frames 1-2", {"--export", "tiff", "--frames", "1-2", seq, "-o", Out("raw.tiff")}, 0},
        {"stats of all", {"--export", "stats", "--unit", "signal", seq, "-o", Out("all.csv")}, 0},
        {"csv recomputed", {"--export", "csv", "--emissivity", "0.7", "--reflected", "20", seq, "-o", Out("e.csv")}, 0},
        {"emissivity out of range", {"--export", "csv", "--emissivity", "0", seq, "-o", Out("x")}, 2},
        {"unknown kind", {"--export", "bmp", seq, "-o", Out("x")}, 2},
        {"bad unit", {"--export", "csv", "--unit", "R", seq, "-o", Out("x")}, 2},
        {"bad frames", {"--export", "csv", "--frames", "3-2", seq, "-o", Out("x")}, 2},
        {"no output", {"--export", "csv", seq}, 2},
        {"frames past the end", {"--export", "csv", "--frames", "2-4", seq, "-o", Out("x.csv")}, 1},
        {"missing file", {"--export", "csv", Out("none.seq"), "-o", Out("x.csv")}, 1},
        {"not a record", {"--export", "stats", text, "-o", Out("x.csv")}, 1},
        {"folder missing", {"--export", "tiff", seq, "-o", Out("no/such/folder/x.tiff")}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(player::ExportMain(c.arguments, sink), c.status);
    }
    std::fclose(sink);
    EXPECT_FALSE(QFile::exists(Out("x.csv")));
    const auto f2 = ReadCsv(Out("f2.csv"));
    ASSERT_EQ(f2.size(), std::size_t(kRows));
    EXPECT_NEAR(f2[0][0].toDouble(), 293.15 + 1.0, 0.5); // frame 2 is 1 K warmer
    // With emissivity 0.7 a pixel reads hotter than as a black body, by the model's compensation.
    const auto e = ReadCsv(Out("e.csv"));
    ASSERT_EQ(e.size(), std::size_t(kRows));
    player::RecordFile file;
    ASSERT_TRUE(file.Open(seq));
    ObjectParameters object;
    object.emissivity = 0.7;
    object.objectDistance = 0.0;
    const std::uint16_t hot = file.Frame(0)->pixels[5 * kWidth + 22];
    EXPECT_NEAR(e[5][22].toDouble(), player::KelvinOf(*file.Frame(0), {object}, hot) - 273.15, 0.006);
    EXPECT_GT(e[5][22].toDouble(), 350.0 - 273.15 + 5.0);
    EXPECT_TRUE(QFile::exists(Out("raw_00001.tiff")));
    EXPECT_TRUE(QFile::exists(Out("raw_00002.tiff")));
    EXPECT_EQ(ReadCsv(Out("all.csv")).size(), 4u);
}

// The program itself, headless: no display, a PNG export and a failure.
TEST_F(PlayerExports, TheProgramExportsWithoutADisplayAndFailsWithAStatus)
{
    const QString seq = Q(recorder.Write(FamilyCases()[0], 25));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUORVIS_PLAYER), {"--export", "png", "--frames", "3", seq, "-o", Out("frame.png")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_FALSE(QImage(Out("frame.png")).isNull());

    // TIFF without a GUI application: Qt's image plugin still loads.
    program.start(QStringLiteral(QUORVIS_PLAYER), {"--export", "tiff", "--frames", "25", seq, "-o", Out("last.tiff")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(QImage(Out("last.tiff")).format(), QImage::Format_Grayscale16);

    program.start(QStringLiteral(QUORVIS_PLAYER), {"--export", "stats", seq, "-o", Out("stats.csv")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardError().contains("exporting: frame 25 of 25\n"));

    program.start(QStringLiteral(QUORVIS_PLAYER), {"--export", "png", Out("none.seq"), "-o", Out("x.png")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.readAllStandardError().contains("Cannot open none.seq"));
}

} // namespace
