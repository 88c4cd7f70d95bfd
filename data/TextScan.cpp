#include "data/TextScan.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool SameUnits(const char16_t* a, const char16_t* b, size_t count) {
    return count == 0 || std::memcmp(a, b, count * sizeof(char16_t)) == 0;
}

} // namespace

bool ContainsUnit(std::u16string_view text, char16_t unit) {
    const char16_t* data = text.data();
    const size_t size = text.size();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    for (; i + 8 <= size; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(block, wanted)) != 0) {
            return true;
        }
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == unit) {
            return true;
        }
    }
    return false;
}

bool ContainsText(std::u16string_view text, std::u16string_view word) {
    const size_t length = word.size();
    if (length == 0) {
        return true;
    }
    if (length > text.size()) {
        return false;
    }
    if (length == 1) {
        return ContainsUnit(text, word[0]);
    }
    const char16_t* data = text.data();
    const char16_t first = word[0];
    const char16_t last = word[length - 1];
    // Start positions 0 to lastStart inclusive.
    const size_t lastStart = text.size() - length;
    size_t i = 0;
#if defined(__SSE2__)
    // Eight start positions at a time: their first and last units are compared at once, and only
    // the positions where both agree are compared whole.
    const __m128i firstUnits = _mm_set1_epi16(static_cast<short>(first));
    const __m128i lastUnits = _mm_set1_epi16(static_cast<short>(last));
    for (; i + 7 <= lastStart; i += 8) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + length - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(heads, firstUnits), _mm_cmpeq_epi16(tails, lastUnits))));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            if (SameUnits(data + i + bit / 2 + 1, word.data() + 1, length - 2)) {
                return true;
            }
            // Each 16-bit lane sets two bits of the mask.
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i <= lastStart; ++i) {
        if (data[i] == first && data[i + length - 1] == last && SameUnits(data + i + 1, word.data() + 1, length - 2)) {
            return true;
        }
    }
    return false;
}
