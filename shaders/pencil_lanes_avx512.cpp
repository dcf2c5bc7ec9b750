// The pencil run composition eight pixels at a time with AVX-512; built with -mavx512f and
// called only on processors that have it (PencilLanesFor).
#include <immintrin.h>

#include <cstring>

#include "shaders/pencil_lanes.h"

namespace {

struct Avx512Lanes {
    static constexpr int Width = 8;
    using D = __m512d;
    using I = __m256i;
    using Wide = __m512i;  // four records

    static void Store(std::int32_t *p, I x) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), x);
    }
    static I Splat(std::int32_t x) { return _mm256_set1_epi32(x); }
    static I Add(I a, I b) { return _mm256_add_epi32(a, b); }
    static I Min255(I x) { return _mm256_min_epi32(x, _mm256_set1_epi32(255)); }
    // Byte `channel` of every lane's colour word.
    static I Byte(I word, int channel) {
        return _mm256_and_si256(_mm256_srli_epi32(word, 8 * channel), _mm256_set1_epi32(0xFF));
    }
    // Byte 3 of every lane's word, in place.
    static I StampOf(I word) {
        return _mm256_and_si256(word, _mm256_set1_epi32(static_cast<std::int32_t>(0xFF000000u)));
    }
    // The 32-bit words at table[index] (four bytes each).
    static I GatherI(const void *table, I index) {
        return _mm256_i32gather_epi32(static_cast<const int *>(table), index, 4);
    }
    static bool AllEqual(I a, I b) { return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, b)) == -1; }
    static bool AnyZero(I x) {
        return _mm256_movemask_epi8(_mm256_cmpeq_epi32(x, _mm256_setzero_si256())) != 0;
    }
    // The bytes p[0 ... 7], one a lane.
    static I LoadBytes(const std::uint8_t *p) {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
    }

    // The line strengths of eight records.
    static I Strengths(const std::uint8_t *records) {
        const I at = _mm256_setr_epi32(0, 16, 32, 48, 64, 80, 96, 112);
        const I words = _mm256_i32gather_epi32(reinterpret_cast<const int *>(records), at, 1);
        return _mm256_and_si256(words, _mm256_set1_epi32(0xFF));
    }
    // A record's two words, repeated for each record of a wide vector.
    static Wide Pattern(std::uint64_t first, std::uint64_t second) {
        return _mm512_set4_epi64(static_cast<long long>(second), static_cast<long long>(first),
                                 static_cast<long long>(second), static_cast<long long>(first));
    }
    // True when the eight records, masked, all equal key.
    static bool RecordsMatch(const std::uint8_t *records, Wide mask, Wide key) {
        const Wide a = _mm512_loadu_si512(records);
        const Wide b = _mm512_loadu_si512(records + 64);
        return (_mm512_cmpeq_epi64_mask(_mm512_and_si512(a, mask), key) &
                _mm512_cmpeq_epi64_mask(_mm512_and_si512(b, mask), key)) == 0xFF;
    }

    static D SplatD(double x) { return _mm512_set1_pd(x); }
    static D Gather(const double *table, I index) { return _mm512_i32gather_pd(index, table, 8); }
    static D ToD(I x) { return _mm512_cvtepi32_pd(x); }
    static I ToI(D x) { return _mm512_cvttpd_epi32(x); }
    static D Single(D x) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(x)); }
    static D Min(D a, D b) { return _mm512_min_pd(a, b); }
    static D Max(D a, D b) { return _mm512_max_pd(a, b); }
    static __mmask8 Less(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static D Select(__mmask8 mask, D yes, D no) { return _mm512_mask_blend_pd(mask, no, yes); }
};

}  // namespace

std::int32_t ComposePencilLanesAvx512(const PencilFilterInstance &f, PencilSurface &surface,
                                      const PencilLanePixels &pixels, std::int32_t count) {
    return ComposeRun<Avx512Lanes>(f, surface, pixels, count);
}
