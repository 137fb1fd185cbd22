/*
 * Turns an export command line into written files and an exit status. ExportMain has the arguments
 * parsed into an ExportRequest and hands it to RunExport, which opens the recording and either
 * passes the whole range to the statistics writer or writes one output per frame. The parser
 * checks form and limits; whether the frames exist is known only once the recording is open. Frame
 * numbers are 1-based in the request and 0-based from there on.
 */
#include "player/Cli.h"

#include "player/Exports.h"
#include "player/Picture.h"
#include "player/RecordFile.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace player {
namespace {

// Uses fputs, so percent signs in file names or messages are not read as a format. The flush
// matters for progress text, which has no newline to push it out of a line buffer.
void Print(std::FILE* out, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), out);
    std::fflush(out);
}

// OUT for one frame of several: "name_<frame>.ext".
QString NumberedPath(const QString& output, int frame)
{
    const QFileInfo info(output);
    const QString suffix = info.suffix();
    // Cuts the suffix and its dot, so frame 7 of "shot.csv" becomes "shot_00007.csv". Only the
    // last suffix counts: "a.b.csv" keeps "a.b" as its stem. Without a suffix the number goes at
    // the end.
    const QString stem = suffix.isEmpty() ? output : output.left(output.size() - suffix.size() - 1);
    const QString numbered = stem + QStringLiteral("_%1").arg(frame, 5, 10, QLatin1Char('0'));
    return suffix.isEmpty() ? numbered : numbered + QLatin1Char('.') + suffix;
}

// A progress line on stderr, at most every 200 ms, for exports of more than one frame.
class Progress {
public:
    Progress(std::FILE* out, int total) : out(out), total(total) { timer.start(); }
    void Step(int done)
    {
        // The limit is counted from the start of the timer: the first step prints at once, and
        // after three lines the next waits until 600 ms have passed. The last step skips the wait,
        // so the line ends at the full count and gets its newline. A total of one or less prints
        // nothing.
        if (total < 2 || (done < total && timer.elapsed() < 200 * shown))
            return;
        ++shown;
        Print(out, QStringLiteral("\rexporting: frame %1 of %2").arg(done).arg(total));
        if (done == total)
            Print(out, QStringLiteral("\n"));
    }

private:
    std::FILE* out;
    int total;
    int shown = 0;
    QElapsedTimer timer;
};

// The inclusive limits in the units typed on the command line, and a setter that converts to what
// ObjectParameters stores. The setters are lambdas without captures, which is what lets them
// become plain function pointers.
struct ObjectOption {
    double min, max;
    void (*set)(ObjectParameters&, double);
};

// The object parameters an export may set, in the units the window shows them.
std::optional<ObjectOption> ObjectParameter(const QString& option)
{
    if (option == QLatin1String("--emissivity"))
        return ObjectOption{0.01, 1.0, [](ObjectParameters& o, double v) { o.emissivity = v; }};
    // Typed in °C but stored in kelvin, so 20 is kept as 293.15. The limits are tested before this
    // conversion.
    if (option == QLatin1String("--reflected"))
        return ObjectOption{-100.0, 1000.0,
            [](ObjectParameters& o, double v) { o.reflectedTemperature = ToKelvin(v, TemperatureUnit::Celsius); }};
    if (option == QLatin1String("--distance"))
        return ObjectOption{0.0, 10000.0, [](ObjectParameters& o, double v) { o.objectDistance = v; }};
    if (option == QLatin1String("--atmosphere"))
        return ObjectOption{-50.0, 100.0,
            [](ObjectParameters& o, double v) { o.atmosphericTemperature = ToKelvin(v, TemperatureUnit::Celsius); }};
    // Typed as a percentage and stored as a fraction: 50 becomes 0.5.
    if (option == QLatin1String("--humidity"))
        return ObjectOption{0.0, 100.0, [](ObjectParameters& o, double v) { o.relativeHumidity = v / 100.0; }};
    // Not an error by itself: the parser goes on to its remaining branches.
    return std::nullopt;
}

} // namespace

QString Usage()
{
    return QStringLiteral("usage: quorvis-player [FILE]\n"
                          "       quorvis-player --export csv|tiff|png|stats [--frames A-B] [--unit C|F|K|signal]\n"
                          "                      [--palette grey|iron|rainbow] [--rect X,Y,W,H]\n"
                          "                      [--emissivity E] [--reflected C] [--distance M] [--atmosphere C]\n"
                          "                      [--humidity PERCENT] FILE -o OUT\n"
                          "Frames count from 1. Temperatures are in degrees Celsius unless --unit says otherwise.\n");
}

bool IsExportCommand(const QStringList& arguments)
{
    // The word may stand anywhere, but must match exactly; "--export=csv" does not count.
    return arguments.contains(QStringLiteral("--export"));
}

std::optional<ExportRequest> ParseExportArguments(const QStringList& args, QString& error)
{
    ExportRequest r;
    bool haveKind = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // A lone "-" is not an option and ends up as the input name. Values are taken with ++i and
        // never reach this test, so "--reflected -20" works.
        const bool option = a.startsWith(QLatin1String("-")) && a.size() > 1;
        // This check is what lets the branches below read args[++i] without a test of their own.
        // It comes before the name is looked up, so an unknown option at the end is reported as
        // lacking a value.
        if (option && i + 1 >= args.size()) {
            error = QStringLiteral("%1 needs a value").arg(a);
            return std::nullopt;
        }
        if (a == QLatin1String("--export")) {
            const QString k = args[++i];
            haveKind = true;
            if (k == QLatin1String("csv"))
                r.kind = ExportRequest::Kind::Csv;
            else if (k == QLatin1String("tiff"))
                r.kind = ExportRequest::Kind::Tiff;
            else if (k == QLatin1String("png"))
                r.kind = ExportRequest::Kind::Png;
            else if (k == QLatin1String("stats"))
                r.kind = ExportRequest::Kind::Stats;
            else {
                error = QStringLiteral("unknown export \"%1\"").arg(k);
                return std::nullopt;
            }
        } else if (a == QLatin1String("--frames")) {
            const QStringList parts = args[++i].split(QLatin1Char('-'));
            bool ok1 = false, ok2 = false;
            r.first = parts.value(0).toInt(&ok1);
            // "5" gives 5 to 5 and "3-7" gives 3 to 7. "5-" splits into "5" and an empty part,
            // which fails toInt; "-5" fails the same way on its first part.
            r.last = parts.size() == 1 ? r.first : parts.value(1).toInt(&ok2);
            if (parts.size() == 1)
                ok2 = true;
            if (parts.size() > 2 || !ok1 || !ok2 || r.first < 1 || r.last < r.first) {
                error = QStringLiteral("--frames takes A or A-B with 1 <= A <= B");
                return std::nullopt;
            }
            r.framesGiven = true;
        } else if (a == QLatin1String("--unit")) {
            const auto unit = ParseUnit(args[++i]);
            if (!unit) {
                error = QStringLiteral("--unit takes C, F, K or signal");
                return std::nullopt;
            }
            r.unit = *unit;
        } else if (a == QLatin1String("--palette")) {
            const QString p = args[++i];
            // The numbers are the indices that RunExport passes to PaletteForIndex; -1 marks an
            // unknown name.
            r.palette = p == QLatin1String("grey") ? 0
                : p == QLatin1String("iron")       ? 1
                : p == QLatin1String("rainbow")    ? 2
                                                   : -1;
            if (r.palette < 0) {
                error = QStringLiteral("--palette takes grey, iron or rainbow");
                return std::nullopt;
            }
        } else if (a == QLatin1String("--rect")) {
            const QStringList parts = args[++i].split(QLatin1Char(','));
            int v[4] = {};
            // ok also guards the loop: with a wrong number of parts it never runs, so parts[k]
            // stays in range, and the first part that is no integer stops it.
            bool ok = parts.size() == 4;
            for (int k = 0; ok && k < 4; ++k)
                v[k] = parts[k].toInt(&ok);
            if (!ok || v[2] <= 0 || v[3] <= 0 || v[0] < 0 || v[1] < 0) {
                error = QStringLiteral("--rect takes X,Y,W,H with W and H above 0");
                return std::nullopt;
            }
            r.area = QRect(v[0], v[1], v[2], v[3]);
        } else if (const auto parameter = ObjectParameter(a)) {
            bool ok = false;
            const double v = args[++i].toDouble(&ok);
            if (!ok || v < parameter->min || v > parameter->max) {
                error =
                    QStringLiteral("%1 takes a number from %2 to %3").arg(a).arg(parameter->min).arg(parameter->max);
                return std::nullopt;
            }
            // Created by the first object parameter and shared by the later ones, so "--emissivity
            // 0.9 --distance 5" sets both in one object. Without such an option it stays unset,
            // and the record's own conversion is used.
            if (!r.conversion.object) {
                ObjectParameters defaults;
                defaults.objectDistance = 0.0;
                r.conversion.object = defaults;
            }
            parameter->set(*r.conversion.object, v);
        } else if (a == QLatin1String("-o")) {
            r.output = args[++i];
        } else if (option) {
            error = QStringLiteral("unknown option %1").arg(a);
            return std::nullopt;
        } else if (r.input.isEmpty()) {
            r.input = a;
        } else {
            error = QStringLiteral("more than one input file");
            return std::nullopt;
        }
    }
    // The kind needs its own flag because the request starts as Csv. Success is judged by error
    // still being empty, so the caller must pass in an empty string.
    if (!haveKind)
        error = QStringLiteral("--export needs csv, tiff, png or stats");
    else if (r.input.isEmpty())
        error = QStringLiteral("no input file");
    else if (r.output.isEmpty())
        error = QStringLiteral("no output file (-o OUT)");
    if (!error.isEmpty())
        return std::nullopt;
    return r;
}

int RunExport(const ExportRequest& r, std::FILE* messages)
{
    RecordFile file;
    if (!file.Open(r.input)) {
        Print(messages, QStringLiteral("quorvis-player: %1\n").arg(file.Message()));
        return 1;
    }
    // Damage is only a warning: the frames that can be read are still exported.
    if (file.Damaged())
        Print(messages, QStringLiteral("quorvis-player: warning: %1\n").arg(file.Message()));
    int first = r.framesGiven ? r.first - 1 : 0;
    // Without --frames, statistics cover the whole recording and the other kinds just frame 0. In
    // an empty recording the statistics range becomes 0 to -1, which passes the test below and is
    // refused by WriteSequenceStatistics.
    int last = r.framesGiven ? r.last - 1 : (r.kind == ExportRequest::Kind::Stats ? file.Count() - 1 : 0);
    if (last >= file.Count()) {
        Print(messages,
            QStringLiteral("quorvis-player: %1 holds %2 frame(s); frames %3 to %4 were asked for\n")
                .arg(r.input)
                .arg(file.Count())
                .arg(first + 1)
                .arg(last + 1));
        return 1;
    }
    const Conversion& conversion = r.conversion;
    QString error;
    if (r.kind == ExportRequest::Kind::Stats) {
        Progress progress(messages, last - first + 1);
        if (!WriteSequenceStatistics(file, first, last, r.unit, conversion, r.area, r.output, error,
                [&](int done, int) { progress.Step(done); })) {
            // The leading newline moves the message off a progress line that may still be open.
            Print(messages, QStringLiteral("\nquorvis-player: %1\n").arg(error));
            return 1;
        }
        return 0;
    }
    const pipeline::Palette* palette = pipeline::PaletteForIndex(r.palette);
    Progress progress(messages, last - first + 1);
    // Kept outside the loop so that its 65536 entries are refilled only when a frame's constants
    // differ from the previous one's.
    ValueTable table;
    for (int i = first; i <= last; ++i) {
        const recording::RecordFrame* frame = file.Frame(i);
        // The range decides the name, not the count of files written: "--frames 4-4" writes
        // exactly OUT, while "--frames 4-5" writes OUT_00004 and OUT_00005 before the extension.
        const QString out = first == last ? r.output : NumberedPath(r.output, i + 1);
        bool ok = frame != nullptr;
        if (!frame)
            error = QStringLiteral("record %1 no longer reads").arg(i + 1);
        if (ok) {
            table.Prepare(*frame, r.unit, conversion);
            switch (r.kind) {
            case ExportRequest::Kind::Csv: ok = WriteValuesCsv(*frame, table, out, error); break;
            // Writes the raw values, so the unit and the object parameters have no effect here.
            case ExportRequest::Kind::Tiff: ok = WriteRawTiff(*frame, out, error); break;
            case ExportRequest::Kind::Png:
                // The range comes from this frame alone, so one colour can stand for different
                // temperatures in two pictures of a sequence.
                ok = WritePng(PictureWithColourBar(*frame, table, AutoRange(*frame), *palette), out, error);
                break;
            // Statistics returned before the loop; the case only completes the switch.
            case ExportRequest::Kind::Stats: break;
            }
        }
        if (!ok) {
            Print(messages, QStringLiteral("\nquorvis-player: %1\n").arg(error));
            return 1;
        }
        progress.Step(i - first + 1);
    }
    return 0;
}

int ExportMain(const QStringList& arguments, std::FILE* messages)
{
    QString error;
    const auto request = ParseExportArguments(arguments, error);
    if (!request) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside the error text is
        // not replaced.
        Print(messages, QStringLiteral("quorvis-player: %1\n%2").arg(error, Usage()));
        return 2;
    }
    return RunExport(*request, messages);
}

} // namespace player
