// Random file bytes: the record reader must never read outside them, and what it returns must
// agree with itself (the image inside its pixel block, the records in file order), with an index
// pass that copies no pixel (the same records and error) and with reading on from each record's
// offset (the same frame).
#include "recording/RecordReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Check(bool promise)
{
    if (!promise)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> file(data, data + size); // exactly the file's bytes
    std::string error;
    const auto frames = recording::ReadRecords(file, &error);
    std::uint64_t previous = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        Check(f.pixels.size() == std::size_t(f.width) * std::size_t(f.height));
        Check(f.pixelData.size() >= f.pixels.size() * 2);
        Check(f.offset < size);
        Check(i == 0 || f.offset > previous);
        previous = f.offset;
        if (f.hasConstants)
            (void)f.Kelvin(1000);
    }

    recording::RecordReader index(file);
    recording::RecordFrame fields;
    std::size_t n = 0;
    while (index.Next(fields, recording::RecordReader::Content::Fields)) {
        Check(n < frames.size());
        const auto& f = frames[n++];
        Check(fields.offset == f.offset && fields.length == f.length && fields.width == f.width &&
            fields.height == f.height && fields.hasConstants == f.hasConstants && fields.pixels.empty());
    }
    Check(n == frames.size() && index.Error() == error);

    recording::RecordReader seek(file);
    recording::RecordFrame again;
    for (std::size_t i = frames.size(); i-- > 0;) {
        seek.Seek(frames[i].offset);
        Check(seek.Next(again) && again.pixels == frames[i].pixels && again.cameraData == frames[i].cameraData);
    }
    return 0;
}
