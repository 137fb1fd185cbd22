#pragma once
// Little-endian fields of radiometric records, read and written byte by byte so that no frame or
// file byte is ever reinterpreted as a struct (alignment, padding and host order do not matter).
#include <bit>
#include <cstdint>

namespace recording {

inline std::uint16_t GetU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t GetU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

inline std::int16_t GetI16(const std::uint8_t* p)
{
    return static_cast<std::int16_t>(GetU16(p));
}

inline std::int32_t GetI32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(GetU32(p));
}

inline float GetF32(const std::uint8_t* p)
{
    return std::bit_cast<float>(GetU32(p));
}

inline void PutU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void PutI16(std::uint8_t* p, std::int16_t v)
{
    PutU16(p, static_cast<std::uint16_t>(v));
}

inline void PutI32(std::uint8_t* p, std::int32_t v)
{
    PutU32(p, static_cast<std::uint32_t>(v));
}

inline void PutF32(std::uint8_t* p, float v)
{
    PutU32(p, std::bit_cast<std::uint32_t>(v));
}

} // namespace recording
