/*
 * Answers substring and single-unit questions over UTF-16 texts and, for words made only of units
 * below 0x80, over one-byte texts. ContainsUnit compares eight units per SSE2 block and then one
 * unit at a time. Longer words go to Find. Find keeps only the start positions where both the
 * word's first and last units agree, testing a whole register of starts at once, and compares the
 * middle with SameMiddle only for those. Find loads the first and last units from 16-byte-aligned
 * arrays that already hold them repeated. ScanWord fills these arrays once in its constructor;
 * ContainsText fills them on each call. Without SSE2 only the scalar loops run.
 */
#include "data/TextScan.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The units between the first and the last, compared in a loop of our own: a library call here
// would make the compiler keep the vector registers of the scan on the stack.
template <typename Unit> bool SameMiddle(const Unit* text, const Unit* word, size_t length) {
    // Starts at 1 and stops before length - 1, because Find has already matched both ends. A word
    // of one or two units has no middle, so the result is true at once.
    for (size_t k = 1; k + 1 < length; ++k) {
        if (text[k] != word[k]) {
            return false;
        }
    }
    return true;
}

#if defined(__SSE2__)
// Sixteen bytes: eight start positions of a wide text or sixteen of a one-byte text at a time;
// their first and last units are compared at once and only the positions where both agree are
// compared whole.
struct Wide {
    using Unit = char16_t;
    // Each block tests this many start positions.
    static constexpr size_t kLanes = 8;
    static __m128i Equal(__m128i a, __m128i b) { return _mm_cmpeq_epi16(a, b); }
    // _mm_movemask_epi8 yields one bit per byte, so 16-bit lane n sets bits 2n and 2n+1. For
    // example, bit 6 is lane 3.
    static int LaneOf(int bit) { return bit / 2; }
    // Each 16-bit lane sets two bits of the mask.
    static unsigned DropLane(unsigned mask, int bit) { return mask & ~(3u << bit); }
};

struct Narrow {
    using Unit = char;
    static constexpr size_t kLanes = 16;
    static __m128i Equal(__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); }
    static int LaneOf(int bit) { return bit; }
    // Clears the lowest set bit, so mask 0b1010 becomes 0b1000.
    static unsigned DropLane(unsigned mask, int) { return mask & (mask - 1); }
};
#else
// Without SSE2 these are empty tags, and Find runs only its scalar loop.
struct Wide {};
struct Narrow {};
#endif

// Returns whether word occurs in data. With SSE2, firstLanes and lastLanes must be 16-byte aligned
// and hold word[0] and word[length - 1] repeated across the register.
template <typename Kind, typename Unit>
bool Find(const Unit* data, size_t size, const Unit* word, size_t length, const void* firstLanes,
          const void* lastLanes) {
    // An empty word is found in any text, including an empty one.
    if (length == 0) {
        return true;
    }
    if (length > size) {
        return false;
    }
    const Unit first = word[0];
    const Unit last = word[length - 1];
    // This is the last start at which the word still fits. For size 10 and length 3 it is 7.
    const size_t lastStart = size - length;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i firsts = _mm_load_si128(static_cast<const __m128i*>(firstLanes));
    const __m128i lasts = _mm_load_si128(static_cast<const __m128i*>(lastLanes));
    // The condition keeps every start of the block at or below lastStart, so the tails load ends
    // at unit size - 1 at most. For a wide text with size 20 and length 4, lastStart is 16: blocks
    // start at 0 and 8, and start 16 is left to the scalar loop.
    for (; i + Kind::kLanes - 1 <= lastStart; i += Kind::kLanes) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + length - 1));
        // A lane's bits are set only where the head matches the first unit and the tail matches
        // the last.
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(Kind::Equal(heads, firsts), Kind::Equal(tails, lasts))));
        while (mask != 0) {
            // The lowest set bit is the earliest candidate, so starts are checked in increasing
            // order.
            const int bit = __builtin_ctz(mask);
            if (SameMiddle(data + i + Kind::LaneOf(bit), word, length)) {
                return true;
            }
            // Removes this lane's bits so the next candidate comes up.
            mask = Kind::DropLane(mask, bit);
        }
    }
#else
    (void)firstLanes;
    (void)lastLanes;
#endif
    // Carries on from where the block loop stopped, or from 0 without SSE2.
    for (; i <= lastStart; ++i) {
        // The cheap end checks come first; the middle is compared only when both ends agree.
        if (data[i] == first && data[i + length - 1] == last && SameMiddle(data + i, word, length)) {
            return true;
        }
    }
    return false;
}

// Fills the whole array. N is deduced from the array type, so each call fits its 8 or 16 lanes.
template <typename Unit, size_t N> void Fill(Unit (&lanes)[N], Unit unit) {
    std::fill(lanes, lanes + N, unit);
}

} // namespace

bool ContainsUnit(std::u16string_view text, char16_t unit) {
    const char16_t* data = text.data();
    const size_t size = text.size();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    // The block loop runs while eight whole units remain. For size 13, units 0 to 7 are done as
    // one block and units 8 to 12 one by one.
    for (; i + 8 <= size; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // Any set bit means some lane held the unit.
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
    // A one-unit word needs no first/last filter. This test runs before the empty test, which it
    // cannot affect.
    if (word.size() == 1) {
        return ContainsUnit(text, word[0]);
    }
    if (word.empty()) {
        return true;
    }
    // _mm_load_si128 in Find needs 16-byte alignment.
    alignas(16) char16_t first[8];
    alignas(16) char16_t last[8];
    Fill(first, word.front());
    Fill(last, word.back());
    return Find<Wide>(text.data(), text.size(), word.data(), word.size(), first, last);
}

ScanWord::ScanWord(std::u16string word) : m_wide(std::move(word)) {
    // An empty word counts as ASCII, which leaves m_narrow empty. Both In and InBytes then find it
    // in every text.
    m_ascii = std::all_of(m_wide.begin(), m_wide.end(), [](char16_t unit) { return unit < 0x80; });
    if (m_ascii) {
        // Every unit is below 0x80, so each one narrows to the same byte value.
        m_narrow.assign(m_wide.begin(), m_wide.end());
    }
    // For an empty word the lane arrays stay zeroed. Find returns before loading them.
    if (!m_wide.empty()) {
        Fill(m_wideFirst, m_wide.front());
        Fill(m_wideLast, m_wide.back());
    }
    if (!m_narrow.empty()) {
        Fill(m_byteFirst, m_narrow.front());
        Fill(m_byteLast, m_narrow.back());
    }
}

bool ScanWord::In(std::u16string_view text) const {
    // Only the wide search has a single-unit fast path. InBytes sends one-byte words through Find.
    if (m_wide.size() == 1) {
        return ContainsUnit(text, m_wide[0]);
    }
    return Find<Wide>(text.data(), text.size(), m_wide.data(), m_wide.size(), m_wideFirst, m_wideLast);
}

bool ScanWord::InBytes(std::string_view text) const {
    // A word with a unit at or above 0x80 has no one-byte form.
    if (!m_ascii) {
        return false;
    }
    return Find<Narrow>(text.data(), text.size(), m_narrow.data(), m_narrow.size(), m_byteFirst, m_byteLast);
}
