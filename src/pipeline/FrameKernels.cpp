#include "pipeline/FrameKernels.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12 reports the deliberately undefined registers inside its AVX-512 intrinsics as
// "may be used uninitialized" once they are inlined here (clang has no such warning).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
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

// Where the level of block pixel i (in the order the raw values are loaded) lands in the byte
// vector that the level computation packs from two loads of `half` values each: 16-byte lane L
// holds pixels 8L .. 8L + 7 of the first load, then pixels 8L .. 8L + 7 of the second.
constexpr int PackedPosition(int i, int half)
{
    const int second = i >= half ? 1 : 0;
    const int k = i - second * half;
    return 16 * (k / 8) + 8 * second + k % 8;
}

// ---- AVX2: blocks of 32 display pixels ----

// What the AVX2 mapping needs for one call: the level rule as vector constants and the palette
// as byte-shuffle tables.
struct Avx2Map {
    __m256i origin, cap;
    __m256 span, scale;
    // groups[h][c]: entries 16 h .. 16 h + 15 of channel c, in both lanes.
    __m256i groups[8][3];
};

// Levels of 8 offsets held in the 32-bit lanes of d.
__attribute__((target("avx2"))) inline __m256i Levels8(__m256i d, const Avx2Map& m)
{
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_div_ps(_mm256_cvtepi32_ps(d), m.span), m.scale));
}

// Palette levels of the 32 raw values at src as bytes in packed order (PackedPosition of the
// load order).
__attribute__((target("avx2"))) inline __m256i PackedLevels32(const std::uint16_t* src, const Avx2Map& m)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i d0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    __m256i d1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 16));
    d0 = _mm256_min_epu16(_mm256_subs_epu16(d0, m.origin), m.cap);
    d1 = _mm256_min_epu16(_mm256_subs_epu16(d1, m.origin), m.cap);
    // The unpacks work within 128-bit lanes and the packs undo them within the lane.
    const __m256i w0 =
        _mm256_packs_epi32(Levels8(_mm256_unpacklo_epi16(d0, zero), m), Levels8(_mm256_unpackhi_epi16(d0, zero), m));
    const __m256i w1 =
        _mm256_packs_epi32(Levels8(_mm256_unpacklo_epi16(d1, zero), m), Levels8(_mm256_unpackhi_epi16(d1, zero), m));
    return _mm256_packus_epi16(w0, w1);
}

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

// Levels of one block of 32 display pixels, in the order its layout's interleave takes them:
// - Xrgb32: packed order of the display pixels (lane L: pixels 8L .. 8L + 7, then 16 + 8L ..).
// - Rgb24: display order within each lane (lane 0: pixels 0 .. 15, lane 1: 16 .. 31).
template<PixelLayout L>
__attribute__((target("avx2"))) inline __m256i BlockLevels(
    const std::uint16_t* raw, std::size_t count, std::size_t j, bool flip, const Avx2Map& m)
{
    const __m256i reverse = _mm256_setr_epi8(
        15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    // The packed levels hold, in 64-bit groups, raw values 0-7, 16-23 | 8-15, 24-31 of the block;
    // with flip the block is read from the end, and display pixel k shows raw value 31 - k.
    const __m256i packed = PackedLevels32(flip ? raw + (count - j - 32) : raw + j, m);
    if constexpr (L == PixelLayout::Xrgb32) {
        // Swapping the lanes and reversing each gives the packed order of the reversed block.
        return flip ? _mm256_shuffle_epi8(_mm256_permute4x64_epi64(packed, 0x4E), reverse) : packed;
    } else {
        return flip ? _mm256_shuffle_epi8(_mm256_permute4x64_epi64(packed, 0x8D), reverse) // 16-23, 24-31 | 0-7, 8-15
                    : _mm256_permute4x64_epi64(packed, 0xD8);
    }
}

template<PixelLayout L>
__attribute__((target("avx2"))) inline void StoreBlock(std::uint8_t* out, const __m256i (&plane)[3])
{
    if constexpr (L == PixelLayout::Xrgb32) {
        // Bytes blue, green, red, 255 per pixel from planes in packed order.
        const __m256i opaque = _mm256_set1_epi8(-1);
        const __m256i bgLow = _mm256_unpacklo_epi8(plane[2], plane[1]),
                      bgHigh = _mm256_unpackhi_epi8(plane[2], plane[1]);
        const __m256i raLow = _mm256_unpacklo_epi8(plane[0], opaque), raHigh = _mm256_unpackhi_epi8(plane[0], opaque);
        const __m256i q0 = _mm256_unpacklo_epi16(bgLow, raLow);   // pixels 0-3 | 8-11
        const __m256i q1 = _mm256_unpackhi_epi16(bgLow, raLow);   // 4-7 | 12-15
        const __m256i q2 = _mm256_unpacklo_epi16(bgHigh, raHigh); // 16-19 | 24-27
        const __m256i q3 = _mm256_unpackhi_epi16(bgHigh, raHigh); // 20-23 | 28-31
        __m256i* o = reinterpret_cast<__m256i*>(out);
        _mm256_storeu_si256(o, _mm256_permute2x128_si256(q0, q1, 0x20));
        _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(q0, q1, 0x31));
        _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(q2, q3, 0x20));
        _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
    } else {
        // Parts o of both lanes: display pixels 0-15 give bytes A0 A1 A2, pixels 16-31 give B0 B1 B2.
        const LaneInterleave& t = LaneInterleaving();
        __m256i part[3];
#pragma GCC unroll 4
        for (int o = 0; o < 3; ++o) {
            const __m256i* take = reinterpret_cast<const __m256i*>(t.take[o]);
            part[o] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(plane[0], _mm256_load_si256(take)),
                                          _mm256_shuffle_epi8(plane[1], _mm256_load_si256(take + 1))),
                _mm256_shuffle_epi8(plane[2], _mm256_load_si256(take + 2)));
        }
        __m256i* o = reinterpret_cast<__m256i*>(out);
        _mm256_storeu_si256(o, _mm256_permute2x128_si256(part[0], part[1], 0x20));     // A0 A1
        _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(part[2], part[0], 0x30)); // A2 B0
        _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(part[1], part[2], 0x31)); // B1 B2
    }
}

// Renders K blocks of 32 display pixels per step (more work in flight between the divisions).
// Returns how many display pixels it rendered from `from` on. Its small loops are unrolled at
// every optimisation level, so that their arrays stay in registers.
template<PixelLayout L, int K>
__attribute__((target("avx2"))) inline std::size_t MapBlocksAvx2(const std::uint16_t* raw, std::size_t count,
    std::size_t from, std::size_t pixels, std::uint8_t* out, bool flip, const Avx2Map& m)
{
    const std::size_t steps = (pixels - from) / (32 * K);
    for (std::size_t s = 0; s < steps; ++s) {
        const std::size_t first = from + 32 * K * s;
        // A palette channel by 16-entry byte shuffles: the eight shuffles of the level's low four
        // bits give the entries 16 h + low of each group h, and three rounds of blends pick
        // the level's group by its bits 4, 5 and 6 (moved to bit 7, which the blends test).
        __m256i levels[K], plane[K][3];
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k)
            levels[k] = BlockLevels<L>(raw, count, first + 32 * k, flip, m);
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) {
            const __m256i bit4 = _mm256_slli_epi16(levels[k], 3), bit5 = _mm256_slli_epi16(levels[k], 2),
                          bit6 = _mm256_slli_epi16(levels[k], 1);
#pragma GCC unroll 4
            for (int c = 0; c < 3; ++c) {
                __m256i quad[4];
#pragma GCC unroll 4
                for (int h = 0; h < 4; ++h) {
                    quad[h] = _mm256_blendv_epi8(_mm256_shuffle_epi8(m.groups[2 * h][c], levels[k]),
                        _mm256_shuffle_epi8(m.groups[2 * h + 1][c], levels[k]), bit4);
                }
                plane[k][c] = _mm256_blendv_epi8(
                    _mm256_blendv_epi8(quad[0], quad[1], bit5), _mm256_blendv_epi8(quad[2], quad[3], bit5), bit6);
            }
        }
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k)
            StoreBlock<L>(out + BytesPerPixel(L) * (first + 32 * k), plane[k]);
    }
    return steps * 32 * K;
}

template<PixelLayout L>
__attribute__((target("avx2"))) std::size_t MapAvx2In(
    const std::uint16_t* raw, std::size_t count, std::size_t pixels, std::uint8_t* out, bool flip, const Avx2Map& m)
{
    // Two blocks per step measured fastest; single blocks for what is left.
    std::size_t done = MapBlocksAvx2<L, 2>(raw, count, 0, pixels, out, flip, m);
    done += MapBlocksAvx2<L, 1>(raw, count, done, pixels, out, flip, m);
    return done;
}

} // namespace

LevelRule LevelRuleFor(DisplayRange range)
{
    if (range.min > range.max)
        return {static_cast<std::uint16_t>(range.min - 1), 1, 1.0f};
    const std::int32_t span = RangeSpan(range);
    return {range.min, static_cast<std::uint16_t>(std::min(span, 65535)), static_cast<float>(span)};
}

__attribute__((target("avx2"))) std::size_t MapAvx2(const std::uint16_t* raw, std::size_t count, std::size_t pixels,
    std::uint8_t* out, PixelLayout layout, bool flip, DisplayRange range, const std::uint8_t (*planes)[kPaletteEntries])
{
    const LevelRule rule = LevelRuleFor(range);
    Avx2Map m;
    m.origin = _mm256_set1_epi16(static_cast<short>(rule.origin));
    m.cap = _mm256_set1_epi16(static_cast<short>(rule.cap));
    m.span = _mm256_set1_ps(rule.span);
    m.scale = _mm256_set1_ps(127.5f);
    for (int c = 0; c < 3; ++c)
        for (int h = 0; h < 8; ++h) {
            m.groups[h][c] =
                _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[c] + 16 * h)));
        }
    return layout == PixelLayout::Xrgb32 ? MapAvx2In<PixelLayout::Xrgb32>(raw, count, pixels, out, flip, m)
                                         : MapAvx2In<PixelLayout::Rgb24>(raw, count, pixels, out, flip, m);
}

// ---- AVX-512: blocks of 64 display pixels ----

namespace {

// Byte permutes from three 64-byte palette planes, whose bytes lie in packed order, to the
// output registers of one block: each output register takes its bytes from two planes (`first`
// indexes both, the second one from 64 on), then the bytes of `secondLanes` from a third plane
// (`second`). Rgb24: three registers, red and green, then blue. Xrgb32: four registers, blue and
// green, then red; the alpha bytes are set afterwards.
struct BlockPermutes {
    int outputs = 0;
    alignas(64) std::uint8_t first[4][64] = {};
    alignas(64) std::uint8_t second[4][64] = {};
    std::uint64_t secondLanes[4] = {};

    BlockPermutes(PixelLayout layout, bool flip)
    {
        const int bytes = static_cast<int>(BytesPerPixel(layout));
        outputs = bytes; // 64 pixels of `bytes` bytes: that many 64-byte registers
        for (int o = 0; o < outputs; ++o)
            for (int q = 0; q < 64; ++q) {
                const int g = 64 * o + q, pixel = g / bytes, channel = g % bytes;
                // Display pixel k shows block value 63 - k with flip.
                const int at = PackedPosition(flip ? 63 - pixel : pixel, 32);
                // Rgb24 channels: 0 red, 1 green, 2 blue. Xrgb32: 0 blue, 1 green, 2 red, 3 alpha.
                first[o][q] = static_cast<std::uint8_t>(channel == 1 ? 64 + at : at);
                second[o][q] = static_cast<std::uint8_t>(at);
                if (channel == 2)
                    secondLanes[o] |= std::uint64_t{1} << q;
            }
    }
};

const BlockPermutes& Permutes(PixelLayout layout, bool flip)
{
    static const BlockPermutes tables[2][2] = {
        {{PixelLayout::Rgb24, false}, {PixelLayout::Rgb24, true}},
        {{PixelLayout::Xrgb32, false}, {PixelLayout::Xrgb32, true}},
    };
    return tables[layout == PixelLayout::Xrgb32][flip];
}

// Levels of 16 offsets held in the 32-bit lanes of d.
__attribute__((target("avx512f"))) inline __m512i Levels16(__m512i d, __m512 span, __m512 scale)
{
    return _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_div_ps(_mm512_cvtepi32_ps(d), span), scale));
}

template<PixelLayout L>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t MapAvx512In(const std::uint16_t* raw,
    std::size_t count, std::size_t pixels, std::uint8_t* out, bool flip, DisplayRange range,
    const std::uint8_t (*planes)[kPaletteEntries])
{
    constexpr int kOutputs = static_cast<int>(BytesPerPixel(L));
    const BlockPermutes& t = Permutes(L, flip);
    const std::size_t blocks = pixels / 64;
    const LevelRule rule = LevelRuleFor(range);
    const __m512i origin = _mm512_set1_epi16(static_cast<short>(rule.origin));
    const __m512i cap = _mm512_set1_epi16(static_cast<short>(rule.cap));
    const __m512i zero = _mm512_setzero_si512(), alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const __m512 span = _mm512_set1_ps(rule.span), scale = _mm512_set1_ps(127.5f);
    // Planes by role: Rgb24 takes red and green first, then blue; Xrgb32 blue and green, then red.
    const int firstPlane = L == PixelLayout::Rgb24 ? 0 : 2, secondPlane = L == PixelLayout::Rgb24 ? 2 : 0;
    const __m512i a0 = _mm512_loadu_si512(planes[firstPlane]), a1 = _mm512_loadu_si512(planes[firstPlane] + 64);
    const __m512i g0 = _mm512_loadu_si512(planes[1]), g1 = _mm512_loadu_si512(planes[1] + 64);
    const __m512i b0 = _mm512_loadu_si512(planes[secondPlane]), b1 = _mm512_loadu_si512(planes[secondPlane] + 64);
    __m512i first[kOutputs], second[kOutputs];
    for (int o = 0; o < kOutputs; ++o) {
        first[o] = _mm512_load_si512(t.first[o]);
        second[o] = _mm512_load_si512(t.second[o]);
    }

    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t j = 64 * b;
        const std::uint16_t* src = flip ? raw + (count - j - 64) : raw + j;
        __m512i d0 = _mm512_loadu_si512(src), d1 = _mm512_loadu_si512(src + 32);
        d0 = _mm512_min_epu16(_mm512_subs_epu16(d0, origin), cap);
        d1 = _mm512_min_epu16(_mm512_subs_epu16(d1, origin), cap);
        // The unpacks work within 128-bit lanes and the packs undo them within the lane.
        const __m512i w0 = _mm512_packs_epi32(Levels16(_mm512_unpacklo_epi16(d0, zero), span, scale),
            Levels16(_mm512_unpackhi_epi16(d0, zero), span, scale));
        const __m512i w1 = _mm512_packs_epi32(Levels16(_mm512_unpacklo_epi16(d1, zero), span, scale),
            Levels16(_mm512_unpackhi_epi16(d1, zero), span, scale));
        const __m512i levels = _mm512_packus_epi16(w0, w1);

        const __m512i pa = _mm512_permutex2var_epi8(a0, levels, a1);
        const __m512i pg = _mm512_permutex2var_epi8(g0, levels, g1);
        const __m512i pb = _mm512_permutex2var_epi8(b0, levels, b1);
        std::uint8_t* o = out + BytesPerPixel(L) * j;
#pragma GCC unroll 4
        for (int k = 0; k < kOutputs; ++k) {
            __m512i px = _mm512_permutex2var_epi8(pa, first[k], pg);
            px = _mm512_mask_permutexvar_epi8(px, t.secondLanes[k], second[k], pb);
            if constexpr (L == PixelLayout::Xrgb32)
                px = _mm512_or_si512(px, alpha);
            _mm512_storeu_si512(o + 64 * k, px);
        }
    }
    return blocks * 64;
}

} // namespace

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t MapAvx512(const std::uint16_t* raw,
    std::size_t count, std::size_t pixels, std::uint8_t* out, PixelLayout layout, bool flip, DisplayRange range,
    const std::uint8_t (*planes)[kPaletteEntries])
{
    return layout == PixelLayout::Xrgb32
        ? MapAvx512In<PixelLayout::Xrgb32>(raw, count, pixels, out, flip, range, planes)
        : MapAvx512In<PixelLayout::Rgb24>(raw, count, pixels, out, flip, range, planes);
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
LevelRule LevelRuleFor(DisplayRange)
{
    return {};
}
std::size_t MapAvx512(const std::uint16_t*, std::size_t, std::size_t, std::uint8_t*, PixelLayout, bool, DisplayRange,
    const std::uint8_t (*)[kPaletteEntries])
{
    return 0;
}
std::size_t MapAvx2(const std::uint16_t*, std::size_t, std::size_t, std::uint8_t*, PixelLayout, bool, DisplayRange,
    const std::uint8_t (*)[kPaletteEntries])
{
    return 0;
}

#endif

} // namespace pipeline::kernels
