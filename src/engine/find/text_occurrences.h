#pragma once
// Every place a word occurs in a long text, in one pass. Sixteen places are tested at once for the
// word's first and last byte, and only those that hold both are compared in full; memmem, called
// again after each hit, prepares itself every time, which costs more than the search when hits
// are close together.
#include <string.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

// Calls `found(at)` for each position `at` where `word` starts in `text`, in order; `found`
// answers the position to go on from (above `at`), so it can pass over the rest of a name.
template <typename Found>
void for_each_occurrence(std::string_view text, std::string_view word, Found&& found) {
  const size_t n = text.size(), m = word.size();
  if (m == 0 || m > n) return;
  size_t from = 0;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(word.front()), last = _mm_set1_epi8(word.back());
  while (from + m - 1 + 16 <= n) {
    const auto* at_first = reinterpret_cast<const __m128i*>(text.data() + from);
    const auto* at_last = reinterpret_cast<const __m128i*>(text.data() + from + m - 1);
    auto both = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(at_first), first), _mm_cmpeq_epi8(_mm_loadu_si128(at_last), last))));
    size_t go_on = from;  // hits before it are passed over
    for (; both != 0; both &= both - 1) {
      const size_t at = from + static_cast<size_t>(__builtin_ctz(both));
      if (at < go_on || (m > 2 && memcmp(text.data() + at + 1, word.data() + 1, m - 2) != 0)) continue;
      go_on = found(at);
    }
    from = std::max(from + 16, go_on);
  }
#endif
  while (from + m <= n) {
    const void* hit = memmem(text.data() + from, n - from, word.data(), m);
    if (!hit) return;
    from = found(static_cast<size_t>(static_cast<const char*>(hit) - text.data()));
  }
}

}  // namespace qv
