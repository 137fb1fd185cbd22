#pragma once
// Stores images in files.
#include "kx/KxBuffer.h"

class KxBufferWriter {
public:
    // Writes an RGB8 (or Mono8) buffer as an uncompressed 24-bit bitmap (.bmp).
    KxResult Store(const KxBuffer& buffer, const KxString& path);
};
