// The pencil run composition four pixels at a time with AVX2; built with -mavx2 and called
// only on processors that have it (PencilLanesFor).
#include <immintrin.h>

#include <cstring>

#include "shaders/pencil_lanes.h"

namespace {

struct Avx2Lanes {
    static constexpr int Width = 4;
    using D = __m256d;
    using I = __m128i;
    using Wide = __m256i;  // two records

    static void Store(std::int32_t *p, I x) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), x); }
    static I Splat(std::int32_t x) { return _mm_set1_epi32(x); }
    static I Add(I a, I b) { return _mm_add_epi32(a, b); }
    static I Min255(I x) { return _mm_min_epi32(x, _mm_set1_epi32(255)); }
    // Byte `channel` of every lane's colour word.
    static I Byte(I word, int channel) {
        return _mm_and_si128(_mm_srli_epi32(word, 8 * channel), _mm_set1_epi32(0xFF));
    }
    // Byte 3 of every lane's word, in place.
    static I StampOf(I word) {
        return _mm_and_si128(word, _mm_set1_epi32(static_cast<std::int32_t>(0xFF000000u)));
    }
    // The 32-bit words at table[index] (four bytes each).
    static I GatherI(const void *table, I index) {
        return _mm_i32gather_epi32(static_cast<const int *>(table), index, 4);
    }
    static bool AllEqual(I a, I b) { return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xFFFF; }
    static bool AnyZero(I x) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(x, _mm_setzero_si128())) != 0;
    }
    // The bytes p[0 ... 3], one a lane.
    static I LoadBytes(const std::uint8_t *p) {
        std::int32_t word;
        std::memcpy(&word, p, sizeof word);
        return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(word));
    }

    // The line strengths of four records.
    static I Strengths(const std::uint8_t *records) {
        const I at = _mm_setr_epi32(0, 16, 32, 48);
        const I words = _mm_i32gather_epi32(reinterpret_cast<const int *>(records), at, 1);
        return _mm_and_si128(words, _mm_set1_epi32(0xFF));
    }
    // A record's two words, repeated for each record of a wide vector.
    static Wide Pattern(std::uint64_t first, std::uint64_t second) {
        return _mm256_setr_epi64x(static_cast<long long>(first), static_cast<long long>(second),
                                  static_cast<long long>(first), static_cast<long long>(second));
    }
    // True when the four records, masked, all equal key.
    static bool RecordsMatch(const std::uint8_t *records, Wide mask, Wide key) {
        const Wide a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(records));
        const Wide b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(records + 32));
        const Wide same = _mm256_and_si256(_mm256_cmpeq_epi64(_mm256_and_si256(a, mask), key),
                                           _mm256_cmpeq_epi64(_mm256_and_si256(b, mask), key));
        return _mm256_movemask_epi8(same) == -1;
    }

    static D SplatD(double x) { return _mm256_set1_pd(x); }
    static D Gather(const double *table, I index) { return _mm256_i32gather_pd(table, index, 8); }
    static D ToD(I x) { return _mm256_cvtepi32_pd(x); }
    static I ToI(D x) { return _mm256_cvttpd_epi32(x); }
    static D Single(D x) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(x)); }
    static D Min(D a, D b) { return _mm256_min_pd(a, b); }
    static D Max(D a, D b) { return _mm256_max_pd(a, b); }
    static D Less(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static D Select(D mask, D yes, D no) { return _mm256_blendv_pd(no, yes, mask); }
};

}  // namespace

std::int32_t ComposePencilLanesAvx2(const PencilFilterInstance &f, PencilSurface &surface,
                                    const PencilLanePixels &pixels, std::int32_t count) {
    return ComposeRun<Avx2Lanes>(f, surface, pixels, count);
}
