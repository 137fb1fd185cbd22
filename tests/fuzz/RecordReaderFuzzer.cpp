// Random file bytes: the record reader must never read outside them, and what it returns must
// agree with itself (the image inside its pixel block, the records in file order).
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
    return 0;
}
