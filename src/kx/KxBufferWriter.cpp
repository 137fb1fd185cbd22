#include "kx/KxBufferWriter.h"

#include <QFile>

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

} // namespace

KxResult KxBufferWriter::Store(const KxBuffer& buffer, const KxString& path)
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

    // Rows of a bitmap are stored bottom-up, blue-green-red, each padded to 4 bytes.
    const std::uint32_t rowBytes = (width * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * height;
    const std::uint32_t headerBytes = 14 + 40;
    std::vector<std::uint8_t> file(headerBytes + std::size_t(imageBytes), 0);
    std::uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    PutLE32(h + 2, headerBytes + imageBytes);
    PutLE32(h + 10, headerBytes);
    PutLE32(h + 14, 40);
    PutLE32(h + 18, width);
    PutLE32(h + 22, height);
    PutLE16(h + 26, 1);
    PutLE16(h + 28, 24);
    PutLE32(h + 30, 0); // no compression
    PutLE32(h + 34, imageBytes);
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

    QFile f(QString::fromStdString(path.GetUnicode()));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {KxResult::Failed, "Cannot create " + path.GetUnicode()};
    if (f.write(reinterpret_cast<const char*>(file.data()), qint64(file.size())) != qint64(file.size()) || !f.flush())
        return {KxResult::Failed, "Cannot write " + path.GetUnicode()};
    return KxResult::OK();
}
