// Where the CSV reader's fields may end: of 16 bytes, one bit each for the
// separators, and for the LFs, CRs and '"'. With SSE2 one compare per kind;
// elsewhere (WebAssembly, aarch64) eight bytes at a time in 64-bit integer
// arithmetic, which every processor has, so the callers stay one code path.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cecalc::csv_stops {

struct StopBits {
  unsigned commas;
  unsigned others;
};

// The bytes of a word stand in memory order from its low end.
static_assert(std::endian::native == std::endian::little);

inline constexpr std::uint64_t kEachByte = 0x0101010101010101;
inline constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;

// The top bit of each byte of x that is zero, and no other bit: the sum of
// the low seven bits and 0x7f reaches the top bit unless they are all zero,
// and never carries into the next byte.
constexpr std::uint64_t ZeroBytes(std::uint64_t x) noexcept {
  return ~(((x & kLow7) + kLow7) | x) & ~kLow7;
}

// The top bits of the eight bytes of top as the low eight bits, the first
// byte's lowest: the product moves byte i's bit to bit 56 + i, and no two
// of its terms meet, so nothing carries.
constexpr unsigned TopBitsToMask(std::uint64_t top) noexcept {
  return static_cast<unsigned>(((top >> 7) * 0x0102040810204080) >> 56);
}

constexpr StopBits FindStops8(std::uint64_t word, char separator) noexcept {
  const std::uint64_t others = ZeroBytes(word ^ (kEachByte * '\n')) |
                               ZeroBytes(word ^ (kEachByte * '\r')) |
                               ZeroBytes(word ^ (kEachByte * '"'));
  const std::uint64_t commas =
      ZeroBytes(word ^ (kEachByte * static_cast<unsigned char>(separator)));
  return {TopBitsToMask(commas), TopBitsToMask(others)};
}

// The 16 bytes at p, eight at a time.
inline StopBits FindStops16Words(const char* p, char separator) noexcept {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, p, sizeof low);
  std::memcpy(&high, p + 8, sizeof high);
  const StopBits first = FindStops8(low, separator);
  const StopBits second = FindStops8(high, separator);
  return {first.commas | (second.commas << 8), first.others | (second.others << 8)};
}

inline StopBits FindStops16(const char* p, char separator) noexcept {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i others = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))));
  return {static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(separator)))),
          static_cast<unsigned>(_mm_movemask_epi8(others))};
#else
  return FindStops16Words(p, separator);
#endif
}

}  // namespace cecalc::csv_stops
