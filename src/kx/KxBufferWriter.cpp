#include "kx/KxBufferWriter.h"

#include "sys/OutputFile.h"

#include <limits>
#include <string>
#include <vector>

namespace {

void PutLE16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

void PutLE32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// Writes an RGB8 or Mono8 image as a bitmap into `out` (opened at `path` first when it is not
// open); `byteCount` gets the file length on success. The file is closed afterwards.
KxResult StoreBitmap(const KxBuffer& buffer, const std::string& path, sys::OutputFile& out, std::uint64_t& byteCount)
{
    const KxImage* image = buffer.GetImage();
    const std::uint32_t width = image->GetWidth();
    const std::uint32_t height = image->GetHeight();
    const std::uint32_t type = image->GetPixelType();
    if (width == 0 || height == 0 || buffer.GetDataPointer() == nullptr)
        return {KxResult::Failed, "Empty image"};
    if (type != KxPixelRGB8 && type != KxPixelMono8)
        return {KxResult::WrongType, "Only RGB8 and Mono8 images can be stored"};
    const std::uint32_t stride = image->GetStride();
    if (std::uint64_t(stride) * height > buffer.GetSize())
        return {KxResult::Failed, "Image larger than its buffer"};

    // Rows of a bitmap are stored bottom-up, blue-green-red, each padded to 4 bytes. The file's
    // sizes are 32-bit fields.
    const std::uint64_t rowBytes = (std::uint64_t(width) * 3 + 3) & ~std::uint64_t(3);
    const std::uint64_t imageBytes = rowBytes * height;
    const std::uint32_t headerBytes = 14 + 40;
    if (headerBytes + imageBytes > std::numeric_limits<std::uint32_t>::max())
        return {KxResult::OutOfRange, "Image too large for a bitmap"};
    std::vector<std::uint8_t> file(headerBytes + std::size_t(imageBytes), 0);
    std::uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    PutLE32(h + 2, std::uint32_t(headerBytes + imageBytes));
    PutLE32(h + 10, headerBytes);
    PutLE32(h + 14, 40);
    PutLE32(h + 18, width);
    PutLE32(h + 22, height);
    PutLE16(h + 26, 1);
    PutLE16(h + 28, 24);
    PutLE32(h + 30, 0); // no compression
    PutLE32(h + 34, std::uint32_t(imageBytes));
    PutLE32(h + 38, 2835); // 72 dpi
    PutLE32(h + 42, 2835);

    const std::uint8_t* src = buffer.GetDataPointer();
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = src + std::size_t(y) * stride;
        std::uint8_t* out = h + headerBytes + std::size_t(height - 1 - y) * rowBytes;
        for (std::uint32_t x = 0; x < width; ++x) {
            if (type == KxPixelRGB8) {
                out[3 * x + 0] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x + 0];
            } else {
                out[3 * x + 0] = out[3 * x + 1] = out[3 * x + 2] = in[x];
            }
        }
    }

    if (!out.IsOpen() && out.Open(path) != sys::FileResult::Ok)
        return {KxResult::Failed, "Cannot create " + path};
    sys::FileResult r = out.Write(file.data(), file.size());
    const sys::FileResult closed = out.Close();
    if (r == sys::FileResult::Ok)
        r = closed;
    if (r != sys::FileResult::Ok)
        return {KxResult::Failed, "Cannot write " + path + ": " + sys::FileResultText(r)};
    byteCount = file.size();
    return KxResult::OK();
}

} // namespace

KxResult KxBufferWriter::Store(const KxBuffer& buffer, const KxString& path, int format, std::uint64_t* byteCount)
{
    sys::OutputFile file;
    return Store(buffer, file, path, format, byteCount);
}

KxResult KxBufferWriter::Store(
    const KxBuffer& buffer, sys::OutputFile& file, const KxString& path, int format, std::uint64_t* byteCount)
{
    std::uint64_t written = 0;
    KxResult result;
    switch (format) {
    case Bitmap: result = StoreBitmap(buffer, path.GetUnicode(), file, written); break;
    default: result = {KxResult::OutOfRange, "Unknown image file format " + std::to_string(format)}; break;
    }
    if (byteCount)
        *byteCount = result.IsOK() ? written : 0;
    return result;
}
