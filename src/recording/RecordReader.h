#pragma once
// Reads radiometric image (.img) and sequence (.seq) files record by record through each record's
// index. Every offset and size is checked against the bytes at hand before anything is read, so a
// damaged or hostile file gives an error, never a read outside it. Each record converts to
// temperature on its own: R is recovered as P1 ÷ P2, O from offset 776 of the camera data, and
// T = B / ln(R / (S − O) + F).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace recording {

struct RecordFrame {
    std::uint64_t offset = 0; // of the record in the file
    std::uint64_t length = 0; // of the record, as its index gives it
    std::uint32_t entries = 0;
    // Pixel block: its geometry as stored, and the image it holds.
    int width = 0;
    int height = 0;                      // rows of the image: last row − first row + 1
    std::uint16_t geometryHeight = 0;    // the geometry's height field (an image file from the camera's
                                         // trailer gives the received height, trailer lines included)
    std::vector<std::uint16_t> pixels;   // width × height, row after row
    std::vector<std::uint8_t> pixelData; // everything after the geometry that the file holds
    // Camera data (empty when the record has none; the fields below are then zero).
    std::vector<std::uint8_t> cameraData;
    bool hasConstants = false; // the block holds every field up to the trigger count
    std::uint32_t stampSeconds = 0;
    std::uint32_t stampMilliseconds = 0;
    std::int16_t stampTimezone = 0;
    std::int32_t rangeMid = 0;
    std::int32_t rangeSpan = 0;
    std::uint32_t triggerMarker = 0;
    std::uint16_t eventFlags = 0;
    std::int32_t triggerCount = 0;
    double R = 0.0; // P1 ÷ P2
    double B = 0.0;
    double F = 0.0;
    double O = 0.0; // −(offset 776)

    // Temperature in kelvin of a raw value by the offset form; NaN without constants or where the
    // form has no real result.
    double Kelvin(std::uint16_t signal) const;
};

class RecordReader {
public:
    // Reads from `file`, which must outlive the reader.
    explicit RecordReader(std::span<const std::uint8_t> file) : file(file) { }

    // What Next copies out of a record: everything, or every field but the pixel values and the
    // blocks' bytes (for an index of a file's records, which checks each record just as fully).
    enum class Content { Everything, Fields };

    bool AtEnd() const { return position >= file.size(); }
    // Reads the next record into `frame`. False at the end or on a record that does not check out
    // (Error() says why; reading stops there).
    bool Next(RecordFrame& frame, Content content = Content::Everything);
    // Continues at `offset`, the start of a record as an earlier pass found it; clears the error.
    void Seek(std::uint64_t offset)
    {
        position = offset;
        error.clear();
    }
    const std::string& Error() const { return error; }

private:
    bool Fail(std::string why);
    std::span<const std::uint8_t> file;
    std::uint64_t position = 0;
    std::string error;
};

// Every record of a file's bytes; `error` (when given) receives the reason reading stopped early,
// empty when the whole file was read.
std::vector<RecordFrame> ReadRecords(std::span<const std::uint8_t> file, std::string* error = nullptr);

// The whole content of a file; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes);

} // namespace recording
