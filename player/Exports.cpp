/*
 * Writes frames and statistics through QSaveFile, which collects the data in a temporary file and
 * puts it under the wanted name only on commit. The writers share the same path: open, write, then
 * commit, with the failing step filling the error text. A return before the commit leaves an
 * existing file of that name as it was.
 */
#include "player/Exports.h"

#include <QImageWriter>
#include <QSaveFile>

#include <cmath>
#include <cstring>

namespace player {
namespace {

// A value of a CSV file: Qt's number formatting does not follow the locale. NaN is left empty.
QByteArray CsvValue(double v, Unit unit)
{
    if (std::isnan(v))
        return {};
    // Signals are whole numbers; temperatures get two decimals.
    return QByteArray::number(v, 'f', unit == Unit::Signal ? 0 : 2);
}

QByteArray UnitName(Unit unit)
{
    switch (unit) {
    case Unit::Celsius: return "C";
    case Unit::Fahrenheit: return "F";
    case Unit::Kelvin: return "K";
    case Unit::Signal: break;
    }
    return "signal";
}

bool Commit(QSaveFile& out, QString& error)
{
    if (!out.commit()) {
        error = QStringLiteral("Cannot write %1: %2").arg(out.fileName(), out.errorString());
        return false;
    }
    return true;
}

bool OpenFor(QSaveFile& out, QString& error)
{
    if (!out.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Cannot create %1: %2").arg(out.fileName(), out.errorString());
        return false;
    }
    return true;
}

bool WriteImage(const QImage& image, const QString& path, const char* format, QString& error)
{
    QSaveFile out(path);
    if (!OpenFor(out, error))
        return false;
    QImageWriter writer(&out, format);
    if (!writer.write(image)) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, writer.errorString());
        // Part of the image may already be written; cancelling keeps it from replacing the target.
        out.cancelWriting();
        return false;
    }
    return Commit(out, error);
}

} // namespace

QString StampText(const recording::RecordFrame& record)
{
    // Padding to three digits keeps the decimal value right: 7 s and 20 ms is "7.020", not "7.20".
    return QStringLiteral("%1.%2")
        .arg(record.stampSeconds)
        .arg(record.stampMilliseconds % 1000, 3, 10, QLatin1Char('0'));
}

bool WriteValuesCsv(const recording::RecordFrame& frame, const ValueTable& table, const QString& path, QString& error)
{
    QSaveFile out(path);
    if (!OpenFor(out, error))
        return false;
    QByteArray line;
    for (int y = 0; y < frame.height; ++y) {
        line.clear();
        // Rows lie one after another without padding. The size_t casts keep the product out of int
        // range limits.
        const std::uint16_t* row = frame.pixels.data() + std::size_t(y) * std::size_t(frame.width);
        for (int x = 0; x < frame.width; ++x) {
            if (x)
                line += ',';
            // The raw value is the index, so the table must have been prepared for this frame's
            // constants beforehand.
            line += CsvValue(table[row[x]], table.GetUnit());
        }
        line += '\n';
        if (out.write(line) != line.size())
            break; // the commit reports it
    }
    return Commit(out, error);
}

QImage RawImage(const recording::RecordFrame& frame)
{
    QImage image(frame.width, frame.height, QImage::Format_Grayscale16);
    // Copied row by row because QImage aligns its lines to 4 bytes: a width of 3 has 6 bytes of
    // pixels in an 8-byte line.
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(image.scanLine(y), frame.pixels.data() + std::size_t(y) * std::size_t(frame.width),
            std::size_t(frame.width) * 2);
    return image;
}

bool WriteRawTiff(const recording::RecordFrame& frame, const QString& path, QString& error)
{
    return WriteImage(RawImage(frame), path, "tiff", error);
}

bool WritePng(const QImage& picture, const QString& path, QString& error)
{
    return WriteImage(picture, path, "png", error);
}

bool WriteSequenceStatistics(RecordFile& file, int first, int last, Unit unit, const Conversion& conversion, QRect area,
    const QString& path, QString& error, const std::function<void(int, int)>& progress)
{
    // Checked before the output is opened, so a bad range creates nothing. It also catches an
    // empty recording, where last is -1.
    if (first < 0 || last >= file.Count() || first > last) {
        error = QStringLiteral("No frames %1 to %2 in a file of %3").arg(first + 1).arg(last + 1).arg(file.Count());
        return false;
    }
    QSaveFile out(path);
    if (!OpenFor(out, error))
        return false;
    const QByteArray u = UnitName(unit);
    out.write("frame,time,min_" + u + ",max_" + u + ",average_" + u + "\n");
    ValueTable table;
    const int total = last - first + 1;
    for (int i = first; i <= last; ++i) {
        const recording::RecordFrame* frame = file.Frame(i);
        // One unreadable record drops the whole output, including the lines already written.
        if (!frame) {
            error = QStringLiteral("Record %1 of %2 no longer reads").arg(i + 1).arg(file.Path());
            out.cancelWriting();
            return false;
        }
        table.Prepare(*frame, unit, conversion);
        const Statistics s = Measure(*frame, table, area);
        // The average keeps two decimals even for signals, since a mean of whole numbers need not
        // be whole. A frame without valid values leaves all three fields empty.
        QByteArray line = QByteArray::number(i + 1) + ',' + StampText(*frame).toLatin1() + ',' + CsvValue(s.min, unit) +
            ',' + CsvValue(s.max, unit) + ',' +
            (std::isnan(s.average) ? QByteArray() : QByteArray::number(s.average, 'f', 2)) + '\n';
        // The result is not tested here because QSaveFile remembers a write error and the commit
        // then fails.
        out.write(line);
        if (progress)
            progress(i - first + 1, total);
    }
    return Commit(out, error);
}

} // namespace player
