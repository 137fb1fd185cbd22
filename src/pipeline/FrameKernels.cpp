#include "pipeline/FrameKernels.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12 reports the deliberately undefined registers inside its AVX-512 intrinsics as
// "may be used uninitialized" once they are inlined here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#define QUORVIS_X86_KERNELS 1
#endif

namespace pipeline::kernels {

#ifdef QUORVIS_X86_KERNELS

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool HasAvx512Range()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}

bool HasAvx512Map()
{
    static const bool has = HasAvx512Range() && __builtin_cpu_supports("avx512vbmi");
    return has;
}

namespace {

// The scalar rule for the values the vector loop leaves over.
void RangeTail(
    const std::uint16_t* v, std::size_t from, std::size_t count, RangeBounds b, std::uint16_t& lo, std::uint16_t& hi)
{
    for (std::size_t i = from; i < count; ++i) {
        if (v[i] > b.lower && v[i] < lo)
            lo = v[i];
        if (v[i] < b.upper && v[i] > hi)
            hi = v[i];
    }
}

template<std::size_t N>
void Reduce(const std::uint16_t (&los)[N], const std::uint16_t (&his)[N], std::uint16_t& lo, std::uint16_t& hi)
{
    lo = *std::min_element(los, los + N);
    hi = *std::max_element(his, his + N);
}

} // namespace

__attribute__((target("avx2"))) DisplayRange RangeAvx2(const std::uint16_t* v, std::size_t count, RangeBounds b)
{
    // Offsets that wrap around 16 bits: v - (lower + 1) puts the values above lower at
    // 0 .. 65534 - lower and the others above that, so their unsigned minimum is the wanted one
    // whenever one qualifies; v - upper puts the values below upper at 65536 - upper .. 65535
    // and the others below that, for the maximum. (When the only qualifying value is 65535, or
    // 0 for the maximum, it equals the "none" result anyway.)
    const __m256i above = _mm256_set1_epi16(static_cast<short>(b.lower + 1));
    const __m256i upper = _mm256_set1_epi16(static_cast<short>(b.upper));
    __m256i lo0 = _mm256_set1_epi16(-1), lo1 = lo0, hi0 = _mm256_setzero_si256(), hi1 = hi0;
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i + 16));
        lo0 = _mm256_min_epu16(lo0, _mm256_sub_epi16(x, above));
        lo1 = _mm256_min_epu16(lo1, _mm256_sub_epi16(y, above));
        hi0 = _mm256_max_epu16(hi0, _mm256_sub_epi16(x, upper));
        hi1 = _mm256_max_epu16(hi1, _mm256_sub_epi16(y, upper));
    }
    alignas(32) std::uint16_t los[16], his[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(los), _mm256_min_epu16(lo0, lo1));
    _mm256_store_si256(reinterpret_cast<__m256i*>(his), _mm256_max_epu16(hi0, hi1));
    std::uint16_t lowOffset, highOffset;
    Reduce(los, his, lowOffset, highOffset);
    DisplayRange r{65535, 0};
    if (int{lowOffset} <= 65534 - int{b.lower})
        r.min = static_cast<std::uint16_t>(lowOffset + b.lower + 1);
    if (int{highOffset} >= 65536 - int{b.upper})
        r.max = static_cast<std::uint16_t>(highOffset + b.upper);
    RangeTail(v, i, count, b, r.min, r.max);
    return r;
}

__attribute__((target("avx512f,avx512bw"))) DisplayRange RangeAvx512(
    const std::uint16_t* v, std::size_t count, RangeBounds b)
{
    const __m512i lower = _mm512_set1_epi16(static_cast<short>(b.lower));
    const __m512i upper = _mm512_set1_epi16(static_cast<short>(b.upper));
    __m512i lo0 = _mm512_set1_epi16(-1), lo1 = lo0, hi0 = _mm512_setzero_si512(), hi1 = hi0;
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i x = _mm512_loadu_si512(v + i);
        const __m512i y = _mm512_loadu_si512(v + i + 32);
        lo0 = _mm512_mask_min_epu16(lo0, _mm512_cmpgt_epu16_mask(x, lower), lo0, x);
        lo1 = _mm512_mask_min_epu16(lo1, _mm512_cmpgt_epu16_mask(y, lower), lo1, y);
        hi0 = _mm512_mask_max_epu16(hi0, _mm512_cmplt_epu16_mask(x, upper), hi0, x);
        hi1 = _mm512_mask_max_epu16(hi1, _mm512_cmplt_epu16_mask(y, upper), hi1, y);
    }
    alignas(64) std::uint16_t los[32], his[32];
    _mm512_store_si512(los, _mm512_min_epu16(lo0, lo1));
    _mm512_store_si512(his, _mm512_max_epu16(hi0, hi1));
    DisplayRange r;
    Reduce(los, his, r.min, r.max);
    RangeTail(v, i, count, b, r.min, r.max);
    return r;
}

__attribute__((target("avx2"))) void AreaRowAvx2(
    const std::uint16_t* v, std::size_t count, std::uint16_t lower, std::uint16_t upper, AreaStatistics& s)
{
    const __m256i low = _mm256_set1_epi16(static_cast<short>(lower)),
                  high = _mm256_set1_epi16(static_cast<short>(upper));
    const __m256i ones = _mm256_set1_epi16(-1), zero = _mm256_setzero_si256();
    __m256i lo = ones, hi = zero;
    std::size_t i = 0;
    while (i + 16 <= count) {
        // Per-lane counts (16 bits) and sums (32 bits) are emptied into the 64-bit totals often
        // enough that they cannot overflow.
        const std::size_t chunkEnd = std::min(count, i + std::size_t{16} * 16384);
        __m256i counted = zero, sum = zero;
        for (; i + 16 <= chunkEnd; i += 16) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i));
            const __m256i inside = _mm256_and_si256(
                _mm256_cmpeq_epi16(_mm256_max_epu16(x, low), x), _mm256_cmpeq_epi16(_mm256_min_epu16(x, high), x));
            const __m256i kept = _mm256_and_si256(x, inside);
            lo = _mm256_min_epu16(lo, _mm256_or_si256(x, _mm256_xor_si256(inside, ones)));
            hi = _mm256_max_epu16(hi, kept);
            sum = _mm256_add_epi32(
                sum, _mm256_add_epi32(_mm256_unpacklo_epi16(kept, zero), _mm256_unpackhi_epi16(kept, zero)));
            counted = _mm256_sub_epi16(counted, inside); // inside lanes are -1
        }
        alignas(32) std::uint32_t sums[8];
        alignas(32) std::uint16_t counts[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(sums), sum);
        _mm256_store_si256(reinterpret_cast<__m256i*>(counts), counted);
        for (std::uint32_t x : sums)
            s.sum += x;
        for (std::uint16_t c : counts)
            s.count += c;
    }
    alignas(32) std::uint16_t los[16], his[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(los), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(his), hi);
    std::uint16_t rowLo, rowHi;
    Reduce(los, his, rowLo, rowHi);
    s.min = std::min(s.min, rowLo);
    s.max = std::max(s.max, rowHi);
    for (; i < count; ++i) {
        const std::uint16_t x = v[i];
        if (x < lower || x > upper)
            continue;
        s.min = std::min(s.min, x);
        s.max = std::max(s.max, x);
        s.sum += x;
        ++s.count;
    }
}

namespace {

// Byte shuffles that interleave three 16-byte planes (red, green, blue) of one 128-bit lane into
// 48 bytes of RGB: for output part o and channel c, byte k takes pixel (16 o + k) / 3 of plane c
// where (16 o + k) % 3 == c, and zero elsewhere. The same in both lanes.
struct LaneInterleave {
    alignas(32) std::uint8_t take[3][3][32]; // [part][channel]
    LaneInterleave()
    {
        for (int o = 0; o < 3; ++o)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 32; ++k) {
                    const int g = 16 * o + k % 16;
                    take[o][c][k] = static_cast<std::uint8_t>(g % 3 == c ? g / 3 : 0x80);
                }
    }
};

const LaneInterleave& LaneInterleaving()
{
    static const LaneInterleave tables;
    return tables;
}

// What the AVX2 mapping needs for one call: the display range as vector constants and the
// palette as byte-shuffle tables.
struct Avx2Map {
    __m256i origin; // raw value of offset 0
    __m256 span, scale;
    // steps[h][c]: entries 16 h .. 16 h + 15 of channel c XORed with entries 16 (h - 1) .., in
    // both lanes (see the lookup below).
    __m256i steps[8][3];
};

// trunc(float(v - origin) / span * 255) for the 8 raw values held in the 32-bit lanes of x.
__attribute__((target("avx2"))) inline __m256i Quotient8(__m256i x, const Avx2Map& m)
{
    const __m256i d = _mm256_sub_epi32(x, m.origin);
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_div_ps(_mm256_cvtepi32_ps(d), m.span), m.scale));
}

// Palette levels of 32 raw values at src, as bytes in display order (reversed with flip).
__attribute__((target("avx2"))) inline __m256i Levels32(const std::uint16_t* src, bool flip, const Avx2Map& m)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 16));
    // The unpacks work within 128-bit lanes and the packs undo them: the 16-bit results are in
    // raw order within each lane. The signed then unsigned saturation clamps quotients below 0
    // to 0 and above 255 to 255, which gives levels 0 and 127 outside the range.
    const __m256i w0 = _mm256_packs_epi32(
        Quotient8(_mm256_unpacklo_epi16(x0, zero), m), Quotient8(_mm256_unpackhi_epi16(x0, zero), m));
    const __m256i w1 = _mm256_packs_epi32(
        Quotient8(_mm256_unpacklo_epi16(x1, zero), m), Quotient8(_mm256_unpackhi_epi16(x1, zero), m));
    __m256i bytes = _mm256_packus_epi16(w0, w1); // 64-bit groups: raw 0-7, 16-23, 8-15, 24-31
    if (flip) {
        const __m256i reverse = _mm256_setr_epi8(
            15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        bytes = _mm256_shuffle_epi8(
            _mm256_permute4x64_epi64(bytes, 0x8D), reverse); // groups 16-23, 24-31, 0-7, 8-15, each reversed
    } else {
        bytes = _mm256_permute4x64_epi64(bytes, 0xD8);
    }
    return _mm256_and_si256(_mm256_srli_epi16(bytes, 1), _mm256_set1_epi8(0x7F));
}

// Renders K blocks of 32 display pixels per step; the palette tables are loaded once per step
// for all K blocks. Returns how many display pixels it rendered from `from` on.
template<int K>
__attribute__((target("avx2"))) inline std::size_t MapBlocksAvx2(const std::uint16_t* raw, std::size_t count,
    std::size_t from, std::size_t pixels, std::uint8_t* rgb, bool flip, const Avx2Map& m)
{
    const LaneInterleave& t = LaneInterleaving();
    const __m256i sixteen = _mm256_set1_epi8(16);
    const std::size_t steps = (pixels - from) / (32 * K);
    for (std::size_t s = 0; s < steps; ++s) {
        const std::size_t first = from + 32 * K * s;
        // A palette channel by 16-entry byte shuffles: index h is the level minus 16 h, which is
        // negative (the shuffle gives 0) for levels below 16 h and has the level's low four bits
        // otherwise, so the XOR of the eight shuffles telescopes to the level's entry.
        __m256i index[K], plane[K][3];
        for (int k = 0; k < K; ++k) {
            const std::size_t j = first + 32 * k;
            index[k] = Levels32(flip ? raw + (count - j - 32) : raw + j, flip, m);
            for (int c = 0; c < 3; ++c)
                plane[k][c] = _mm256_shuffle_epi8(m.steps[0][c], index[k]);
        }
        for (int h = 1; h < 8; ++h) {
            for (int k = 0; k < K; ++k)
                index[k] = _mm256_sub_epi8(index[k], sixteen);
            for (int c = 0; c < 3; ++c) {
                const __m256i table = _mm256_load_si256(&m.steps[h][c]);
                for (int k = 0; k < K; ++k)
                    plane[k][c] = _mm256_xor_si256(plane[k][c], _mm256_shuffle_epi8(table, index[k]));
            }
        }
        for (int k = 0; k < K; ++k) {
            // Parts o of both lanes: display pixels 0-15 give bytes A0 A1 A2, pixels 16-31 give B0 B1 B2.
            __m256i part[3];
            for (int o = 0; o < 3; ++o) {
                const __m256i* take = reinterpret_cast<const __m256i*>(t.take[o]);
                part[o] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(plane[k][0], _mm256_load_si256(take)),
                                              _mm256_shuffle_epi8(plane[k][1], _mm256_load_si256(take + 1))),
                    _mm256_shuffle_epi8(plane[k][2], _mm256_load_si256(take + 2)));
            }
            __m256i* out = reinterpret_cast<__m256i*>(rgb + 3 * (first + 32 * k));
            _mm256_storeu_si256(out, _mm256_permute2x128_si256(part[0], part[1], 0x20));     // A0 A1
            _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(part[2], part[0], 0x30)); // A2 B0
            _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(part[1], part[2], 0x31)); // B1 B2
        }
    }
    return steps * 32 * K;
}

} // namespace

__attribute__((target("avx2"))) std::size_t MapAvx2(const std::uint16_t* raw, std::size_t count, std::size_t pixels,
    std::uint8_t* rgb, bool flip, DisplayRange range, const std::uint8_t (*planes)[kPaletteEntries])
{
    // The same single-precision operations as the scalar formula, lane by lane: the results are
    // bit for bit the same. With min above max (every value from min up lies above max) the
    // offset is taken from min - 1 with span 1: values below min give quotients <= 0, the
    // others >= 255.
    Avx2Map m;
    const bool ordered = range.min <= range.max;
    m.origin = _mm256_set1_epi32(ordered ? std::int32_t{range.min} : std::int32_t{range.min} - 1);
    m.span = _mm256_set1_ps(ordered ? static_cast<float>(RangeSpan(range)) : 1.0f);
    m.scale = _mm256_set1_ps(255.0f);
    for (int c = 0; c < 3; ++c)
        for (int h = 0; h < 8; ++h) {
            const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[c] + 16 * h));
            const __m128i below =
                h ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[c] + 16 * (h - 1))) : _mm_setzero_si128();
            m.steps[h][c] = _mm256_broadcastsi128_si256(_mm_xor_si128(entries, below));
        }
    // Three blocks per step measured fastest; single blocks for what is left.
    std::size_t done = MapBlocksAvx2<3>(raw, count, 0, pixels, rgb, flip, m);
    done += MapBlocksAvx2<1>(raw, count, done, pixels, rgb, flip, m);
    return done;
}

namespace {

// Byte permutes that interleave three 64-byte planes (red, green, blue) into 192 bytes of RGB.
// For output register o and byte k (byte g = 64 o + k of the block): pixel g / 3, channel g % 3.
struct Interleave {
    alignas(64) std::uint8_t redGreen[3][64]; // red: pixel; green: 64 + pixel (second source)
    alignas(64) std::uint8_t blue[3][64];
    std::uint64_t blueLanes[3];
    alignas(64) std::uint8_t reverse[64];
    Interleave()
    {
        for (int o = 0; o < 3; ++o) {
            blueLanes[o] = 0;
            for (int k = 0; k < 64; ++k) {
                const int g = 64 * o + k, pixel = g / 3, channel = g % 3;
                redGreen[o][k] = static_cast<std::uint8_t>(channel == 1 ? 64 + pixel : pixel);
                blue[o][k] = static_cast<std::uint8_t>(pixel);
                if (channel == 2)
                    blueLanes[o] |= std::uint64_t{1} << k;
            }
        }
        for (int k = 0; k < 64; ++k)
            reverse[k] = static_cast<std::uint8_t>(63 - k);
    }
};

const Interleave& Interleaving()
{
    static const Interleave tables;
    return tables;
}

} // namespace

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t MapAvx512(const std::uint16_t* raw,
    std::size_t count, std::size_t pixels, std::uint8_t* rgb, bool flip, DisplayRange range,
    const std::uint8_t (*planes)[kPaletteEntries])
{
    const Interleave& t = Interleaving();
    const std::size_t blocks = pixels / 64;
    const __m512i minimum = _mm512_set1_epi32(range.min), maximum = _mm512_set1_epi32(range.max);
    const __m512i lowByte = _mm512_set1_epi32(0xFF), top = _mm512_set1_epi32(kPaletteEntries - 1);
    const __m512i zero = _mm512_setzero_si512();
    // The same single-precision operations as the scalar formula, lane by lane: the results are
    // bit for bit the same. Lanes outside the range are replaced below whatever the division
    // gave; with min above max every lane is, so the division just avoids a zero or negative span.
    const float spanValue = range.min <= range.max ? static_cast<float>(RangeSpan(range)) : 1.0f;
    const __m512 span = _mm512_set1_ps(spanValue), scale = _mm512_set1_ps(255.0f);
    const __m512i red0 = _mm512_loadu_si512(planes[0]), red1 = _mm512_loadu_si512(planes[0] + 64);
    const __m512i green0 = _mm512_loadu_si512(planes[1]), green1 = _mm512_loadu_si512(planes[1] + 64);
    const __m512i blue0 = _mm512_loadu_si512(planes[2]), blue1 = _mm512_loadu_si512(planes[2] + 64);
    const __m512i reverse = _mm512_load_si512(t.reverse);
    __m512i redGreen[3], blue[3];
    for (int o = 0; o < 3; ++o) {
        redGreen[o] = _mm512_load_si512(t.redGreen[o]);
        blue[o] = _mm512_load_si512(t.blue[o]);
    }

    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t j = 64 * b;
        const std::uint16_t* src = flip ? raw + (count - j - 64) : raw + j;
        __m128i part[4];
        for (int q = 0; q < 4; ++q) {
            const __m512i x = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 16 * q)));
            const __mmask16 belowMin = _mm512_cmplt_epu32_mask(x, minimum);
            const __mmask16 aboveMax = _mm512_cmpgt_epu32_mask(x, maximum);
            const __m512 d = _mm512_cvtepi32_ps(_mm512_sub_epi32(x, minimum));
            const __m512 level = _mm512_mul_ps(_mm512_div_ps(d, span), scale);
            __m512i l = _mm512_srli_epi32(_mm512_and_si512(_mm512_cvttps_epi32(level), lowByte), 1);
            l = _mm512_mask_mov_epi32(l, aboveMax, top);
            l = _mm512_mask_mov_epi32(l, belowMin, zero); // below min wins, as in the formula
            part[q] = _mm512_cvtepi32_epi8(l);
        }
        __m512i levels = _mm512_castsi128_si512(part[0]);
        levels = _mm512_inserti32x4(levels, part[1], 1);
        levels = _mm512_inserti32x4(levels, part[2], 2);
        levels = _mm512_inserti32x4(levels, part[3], 3);
        if (flip)
            levels = _mm512_permutexvar_epi8(reverse, levels);

        const __m512i r = _mm512_permutex2var_epi8(red0, levels, red1);
        const __m512i g = _mm512_permutex2var_epi8(green0, levels, green1);
        const __m512i bl = _mm512_permutex2var_epi8(blue0, levels, blue1);
        std::uint8_t* out = rgb + 3 * j;
        for (int o = 0; o < 3; ++o) {
            const __m512i rg = _mm512_permutex2var_epi8(r, redGreen[o], g);
            const __m512i px = _mm512_mask_permutexvar_epi8(rg, t.blueLanes[o], blue[o], bl);
            _mm512_storeu_si512(out + 64 * o, px);
        }
    }
    return blocks * 64;
}

#else

bool HasAvx2()
{
    return false;
}
bool HasAvx512Range()
{
    return false;
}
bool HasAvx512Map()
{
    return false;
}
void AreaRowAvx2(const std::uint16_t*, std::size_t, std::uint16_t, std::uint16_t, AreaStatistics&)
{
}
DisplayRange RangeAvx2(const std::uint16_t* v, std::size_t n, RangeBounds b)
{
    return ComputeDisplayRangeScalar(v, n, b);
}
DisplayRange RangeAvx512(const std::uint16_t* v, std::size_t n, RangeBounds b)
{
    return ComputeDisplayRangeScalar(v, n, b);
}
std::size_t MapAvx512(const std::uint16_t*, std::size_t, std::size_t, std::uint8_t*, bool, DisplayRange,
    const std::uint8_t (*)[kPaletteEntries])
{
    return 0;
}
std::size_t MapAvx2(const std::uint16_t*, std::size_t, std::size_t, std::uint8_t*, bool, DisplayRange,
    const std::uint8_t (*)[kPaletteEntries])
{
    return 0;
}

#endif

} // namespace pipeline::kernels
