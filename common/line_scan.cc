#include "line_scan.h"

#include <bit>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

const char kCtrlZ = 26;

// The wide scanner, where the compiler can make it for a processor that
// may turn out to run it: x86-64 outside Windows, whose compilers keep the
// stack of such code aligned. The functions that use its instructions say
// so (target); the passes that use them are made for them whole (flatten).
#if defined(__x86_64__) && !defined(_WIN32)
#define LINE_SCAN_WIDE 1
#else
#define LINE_SCAN_WIDE 0
#endif

// The scanners, by the instructions they use.
struct Narrow {};
struct Wide {};

// How a scan tells the bytes of LineStarts' range: not at all; as the
// bytes from its lowest up to 0x7F, with one compare, where the range lies
// below 0x80 (a few lines more get a look than need one, which costs less
// than a second compare of every byte); or exactly.
enum class Range { none, ascii_from, exact };

// What a pass over whole widths looks for (see pass_plain_widths and
// pass_skipped_widths): with `lone_lf`, an LF that no CR comes before
// needs a look too.
template <bool lone_lf, Range range, bool with_pair>
struct Looks {};

// A width as the fast passes see it: its line ends, and whether anything in
// it needs a look (a Ctrl-Z, a line start that LineStarts takes, a lone LF
// where those count).
struct Scanned {
  std::uint64_t line_ends = 0;
  bool needs_look = false;
};

#if defined(__SSE2__)

// The bits of the 16 bytes that are set (0xFF) in `bytes`.
[[gnu::always_inline]] inline std::uint64_t bits_of(__m128i bytes) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(bytes));
}

// The bytes of LineStarts' range, as `range` tells them.
template <Range range>
[[gnu::always_inline]] inline __m128i in_range(__m128i bytes, const LineStarts& starts) {
  if constexpr (range == Range::ascii_from) {
    return _mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(starts.lowest - 1)));
  }
  const __m128i above = _mm_sub_epi8(bytes, _mm_set1_epi8(starts.lowest));
  const __m128i span = _mm_set1_epi8(static_cast<char>(starts.highest - starts.lowest));
  return _mm_cmpeq_epi8(_mm_min_epu8(above, span), above);
}

// 16 bytes at `data` and the byte before them: their line ends' bits, and
// the bytes that need a look (set to 0xFF).
struct Part {
  std::uint64_t line_ends;
  __m128i looks;
};

template <bool lone_lf, Range range, bool with_pair>
[[gnu::always_inline]] inline Part scan_part(Narrow, Looks<lone_lf, range, with_pair>, const char* data,
                                             const LineStarts& starts) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data - 1));
  const __m128i line_ends = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
  __m128i looks = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCtrlZ));
  if constexpr (lone_lf) looks = _mm_or_si128(looks, _mm_andnot_si128(_mm_cmpeq_epi8(before, _mm_set1_epi8('\r')), line_ends));
  if constexpr (range != Range::none || with_pair) {
    __m128i taken = _mm_setzero_si128();
    if constexpr (range != Range::none) taken = in_range<range>(bytes, starts);
    if constexpr (with_pair) {
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 1));
      taken = _mm_or_si128(taken, _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(starts.first)),
                                                _mm_cmpeq_epi8(next, _mm_set1_epi8(starts.second))));
    }
    const __m128i line_starts = _mm_cmpeq_epi8(before, _mm_set1_epi8('\n'));
    looks = _mm_or_si128(looks, _mm_and_si128(taken, line_starts));
  }
  return {bits_of(line_ends), looks};
}

template <class Kind>
[[gnu::always_inline]] inline Scanned scan(Narrow, Kind kind, const char* data, const LineStarts& starts) {
  const Part a = scan_part(Narrow{}, kind, data, starts);
  const Part b = scan_part(Narrow{}, kind, data + 16, starts);
  const Part c = scan_part(Narrow{}, kind, data + 32, starts);
  const Part d = scan_part(Narrow{}, kind, data + 48, starts);
  const __m128i looks = _mm_or_si128(_mm_or_si128(a.looks, b.looks), _mm_or_si128(c.looks, d.looks));
  return {a.line_ends | b.line_ends << 16 | c.line_ends << 32 | d.line_ends << 48, _mm_movemask_epi8(looks) != 0};
}

#else

template <bool lone_lf, Range range, bool with_pair>
inline Scanned scan(Narrow, Looks<lone_lf, range, with_pair>, const char* data, const LineStarts& starts) {
  Scanned found;
  for (size_t k = 0; k < kScanWidth; ++k) {
    const bool line_end = data[k] == '\n';
    found.line_ends |= static_cast<std::uint64_t>(line_end) << k;
    found.needs_look = found.needs_look || data[k] == kCtrlZ || (lone_lf && line_end && data[k - 1] != '\r') ||
                       ((range != Range::none || with_pair) && data[k - 1] == '\n' &&
                        starts.takes(data[k], with_pair ? data[k + 1] : '\0'));
  }
  return found;
}

#endif

#if LINE_SCAN_WIDE

[[gnu::target("avx2")]] inline std::uint64_t bits_of(__m256i bytes) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
}

template <Range range>
[[gnu::target("avx2")]] inline __m256i in_range(__m256i bytes, const LineStarts& starts) {
  if constexpr (range == Range::ascii_from) {
    return _mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(static_cast<char>(starts.lowest - 1)));
  }
  const __m256i above = _mm256_sub_epi8(bytes, _mm256_set1_epi8(starts.lowest));
  const __m256i span = _mm256_set1_epi8(static_cast<char>(starts.highest - starts.lowest));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(above, span), above);
}

// 32 bytes, as Part holds 16.
struct WidePart {
  std::uint64_t line_ends;
  __m256i looks;
};

template <bool lone_lf, Range range, bool with_pair>
[[gnu::target("avx2")]] inline WidePart scan_part(Wide, Looks<lone_lf, range, with_pair>, const char* data,
                                                  const LineStarts& starts) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data - 1));
  const __m256i line_ends = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n'));
  __m256i looks = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kCtrlZ));
  if constexpr (lone_lf) {
    looks = _mm256_or_si256(looks, _mm256_andnot_si256(_mm256_cmpeq_epi8(before, _mm256_set1_epi8('\r')), line_ends));
  }
  if constexpr (range != Range::none || with_pair) {
    __m256i taken = _mm256_setzero_si256();
    if constexpr (range != Range::none) taken = in_range<range>(bytes, starts);
    if constexpr (with_pair) {
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 1));
      taken = _mm256_or_si256(taken, _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(starts.first)),
                                                      _mm256_cmpeq_epi8(next, _mm256_set1_epi8(starts.second))));
    }
    const __m256i line_starts = _mm256_cmpeq_epi8(before, _mm256_set1_epi8('\n'));
    looks = _mm256_or_si256(looks, _mm256_and_si256(taken, line_starts));
  }
  return {bits_of(line_ends), looks};
}

template <class Kind>
[[gnu::target("avx2")]] inline Scanned scan(Wide, Kind kind, const char* data, const LineStarts& starts) {
  const WidePart low = scan_part(Wide{}, kind, data, starts);
  const WidePart high = scan_part(Wide{}, kind, data + 32, starts);
  return {low.line_ends | high.line_ends << 32, !_mm256_testz_si256(_mm256_or_si256(low.looks, high.looks),
                                                                     _mm256_set1_epi8(-1))};
}

[[gnu::target("popcnt")]] inline long count_of(Wide, std::uint64_t bits) { return std::popcount(bits); }

#endif

// The bits set in `bits`: without the library call that std::popcount
// makes for processors before POPCNT.
inline long count_of(Narrow, std::uint64_t bits) {
#if defined(__POPCNT__)
  return std::popcount(bits);
#else
  bits -= (bits >> 1) & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<long>((bits * 0x0101010101010101u) >> 56);
#endif
}

// The pieces of a line of `characters` (its CR LF one), in pieces of `limit`.
inline long pieces_of(size_t characters, size_t limit) {
  return characters <= limit ? 1 : static_cast<long>((characters + limit - 1) / limit);
}

// A width that needs no look holds only plain lines: each one piece but the
// first, which may have begun in an earlier width.
template <class Scanner, class Kind>
inline void plain_widths(const char* data, size_t available, size_t limit, const LineStarts& starts,
                         WidthPass& passed) {
  // Kept here while the pass runs: a store through `passed` could change the
  // bytes scanned, as far as the compiler knows.
  WidthPass pass = passed;
  for (; pass.at + kScanWidth < available; pass.at += kScanWidth) {
    const Scanned width = scan(Scanner{}, Kind{}, data + pass.at, starts);
    if (width.needs_look) break;
    pass.clear = pass.at + kScanWidth;
    const std::uint64_t ends = width.line_ends;
    if (ends != 0) {
      const size_t first_end = pass.at + static_cast<size_t>(std::countr_zero(ends));
      const long count = count_of(Scanner{}, ends);
      pass.lines += count;
      pass.pieces += count - 1 + pieces_of(first_end - pass.line_start, limit);
      pass.line_start = pass.at + kScanWidth - static_cast<size_t>(std::countl_zero(ends));
    }
  }
  passed = pass;
}

// A width that needs no look and in which the first line that ends is one
// piece holds only lines of one piece: the later ones are shorter than the
// width.
template <class Scanner, class Kind>
inline void skipped_widths(const char* data, size_t available, size_t limit, const LineStarts& starts,
                           WidthPass& passed) {
  WidthPass pass = passed;
  const long lines_before = pass.lines;
  for (; pass.at + kScanWidth < available; pass.at += kScanWidth) {
    const Scanned width = scan(Scanner{}, Kind{}, data + pass.at, starts);
    if (width.needs_look) break;
    pass.clear = pass.at + kScanWidth;
    const std::uint64_t ends = width.line_ends;
    if (ends != 0) {
      // Up to and including its LF, a line of no more bytes than `limit`
      // is one piece, CR or not.
      const size_t first_end = pass.at + static_cast<size_t>(std::countr_zero(ends));
      if (first_end + 1 - pass.line_start > limit) break;
      pass.lines += count_of(Scanner{}, ends);
      pass.line_start = pass.at + kScanWidth - static_cast<size_t>(std::countl_zero(ends));
    }
  }
  pass.pieces += pass.lines - lines_before;
  passed = pass;
}

// Each pass with the scanner's instructions, for what `starts` asks.
template <class Scanner, template <class, class> class Pass>
struct ByStarts {
  template <bool lone_lf, Range range>
  static void run_with(const char* data, size_t available, size_t limit, const LineStarts& starts, WidthPass& pass) {
    if (starts.pair) {
      Pass<Scanner, Looks<lone_lf, range, true>>::run(data, available, limit, starts, pass);
    } else {
      Pass<Scanner, Looks<lone_lf, range, false>>::run(data, available, limit, starts, pass);
    }
  }

  template <bool lone_lf>
  static void run(const char* data, size_t available, size_t limit, const LineStarts& starts, WidthPass& pass) {
    if (!starts.range) {
      run_with<lone_lf, Range::none>(data, available, limit, starts, pass);
    } else if (static_cast<unsigned char>(starts.highest) < 0x80) {
      run_with<lone_lf, Range::ascii_from>(data, available, limit, starts, pass);
    } else {
      run_with<lone_lf, Range::exact>(data, available, limit, starts, pass);
    }
  }
};

template <class Scanner, class Kind>
struct Plain {
  static void run(const char* data, size_t available, size_t limit, const LineStarts& starts, WidthPass& pass) {
    plain_widths<Scanner, Kind>(data, available, limit, starts, pass);
  }
};

template <class Scanner, class Kind>
struct Skipped {
  static void run(const char* data, size_t available, size_t limit, const LineStarts& starts, WidthPass& pass) {
    skipped_widths<Scanner, Kind>(data, available, limit, starts, pass);
  }
};

[[gnu::flatten]] void narrow_plain_widths(const char* data, size_t available, size_t limit, const LineStarts& starts,
                                          WidthPass& pass) {
  ByStarts<Narrow, Plain>::run<true>(data, available, limit, starts, pass);
}

[[gnu::flatten]] void narrow_skipped_widths(const char* data, size_t available, size_t limit,
                                            const LineStarts& starts, WidthPass& pass) {
  ByStarts<Narrow, Skipped>::run<false>(data, available, limit, starts, pass);
}

#if LINE_SCAN_WIDE

// With the bit instructions that every processor with AVX2 has as well.
[[gnu::flatten, gnu::target("avx2,bmi,popcnt")]] void wide_plain_widths(const char* data, size_t available,
                                                                        size_t limit, const LineStarts& starts,
                                                                        WidthPass& pass) {
  ByStarts<Wide, Plain>::run<true>(data, available, limit, starts, pass);
}

[[gnu::flatten, gnu::target("avx2,bmi,popcnt")]] void wide_skipped_widths(const char* data, size_t available,
                                                                          size_t limit, const LineStarts& starts,
                                                                          WidthPass& pass) {
  ByStarts<Wide, Skipped>::run<false>(data, available, limit, starts, pass);
}

#endif

}  // namespace

WidthBits scan_width(const char* data) {
  WidthBits found;
#if defined(__SSE2__)
  __m128i ctrl_z = _mm_setzero_si128();
  for (size_t k = 0; k < kScanWidth; k += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
    found.line_ends |= bits_of(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))) << k;
    ctrl_z = _mm_or_si128(ctrl_z, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCtrlZ)));
  }
  found.ctrl_z = _mm_movemask_epi8(ctrl_z) != 0;
#else
  for (size_t k = 0; k < kScanWidth; ++k) {
    found.line_ends |= static_cast<std::uint64_t>(data[k] == '\n') << k;
    found.ctrl_z = found.ctrl_z || data[k] == kCtrlZ;
  }
#endif
  return found;
}

Vectors widest_vectors() {
#if LINE_SCAN_WIDE
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt")) {
    return Vectors::wide;
  }
#endif
  return Vectors::narrow;
}

void pass_plain_widths(const char* data, size_t available, size_t limit, const LineStarts& starts, WidthPass& pass,
                       Vectors vectors) {
#if LINE_SCAN_WIDE
  if (vectors == Vectors::wide) {
    wide_plain_widths(data, available, limit, starts, pass);
    return;
  }
#endif
  (void)vectors;
  narrow_plain_widths(data, available, limit, starts, pass);
}

void pass_skipped_widths(const char* data, size_t available, size_t limit, const LineStarts& starts,
                         WidthPass& pass, Vectors vectors) {
#if LINE_SCAN_WIDE
  if (vectors == Vectors::wide) {
    wide_skipped_widths(data, available, limit, starts, pass);
    return;
  }
#endif
  (void)vectors;
  narrow_skipped_widths(data, available, limit, starts, pass);
}
