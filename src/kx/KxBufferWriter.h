#pragma once
// Stores images in files.
#include "kx/KxBuffer.h"
#include "sys/OutputFile.h"

#include <cstdint>

class KxBufferWriter {
public:
    // The file formats Store writes, by their format value.
    enum Format : int {
        Bitmap = 0, // uncompressed 24-bit bitmap (.bmp) of an RGB8 or Mono8 image
    };

    // Writes the buffer's image to `path` in `format`, creating or emptying the file. A format
    // value it does not know writes nothing and fails. When `byteCount` is given it receives the
    // length of the file written, and 0 when nothing was stored.
    KxResult Store(const KxBuffer& buffer, const KxString& path, int format, std::uint64_t* byteCount = nullptr);
    // The same into `file` when it is already open (a name created and reserved beforehand, so
    // that nothing is opened by name again); `path` names it in messages. The file is closed
    // afterwards.
    KxResult Store(const KxBuffer& buffer, sys::OutputFile& file, const KxString& path, int format,
        std::uint64_t* byteCount = nullptr);
};
