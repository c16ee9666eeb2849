// The standard modules' size limits, each tested before anything is
// allocated or drawn, and the work limit of a regex call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelk::stdlib {

// The longest bit string bitstring::resize and bitstring::from_positions make
// (10,000,000 bits pass, 10,000,001 fail).
inline constexpr int64_t kMaxBitstringBits = 10'000'000;

// The largest blob blob::repeat makes: 1 GiB passes, one byte more fails.
inline constexpr uint64_t kMaxBlobBytes = uint64_t{1} << 30;

// The most values a random array, sample or matrix holds, and the bound of
// each of a random matrix's dimensions.
inline constexpr int64_t kMaxRandomValues = 10'000'000;

// The most periods finance::ddb walks through one by one (100,000 pass,
// 100,001 fail): an asset life of that many periods is far beyond any real
// one, and the walk stays short.
inline constexpr int64_t kMaxFinancePeriods = 100'000;

// The largest size linalg::identity makes, a million values (1000 passes,
// 1001 fails).
inline constexpr int64_t kMaxIdentitySize = 1000;

// The widest engineering::to_base pads its digits to (10,000,000 digits
// pass, 10,000,001 fail).
inline constexpr int64_t kMaxBaseWidth = 10'000'000;

// The most repetitions text::repeat makes, and the most bytes its result
// holds (a 10-byte text repeated 1,000,000 times passes, once more fails).
inline constexpr int64_t kMaxTextRepeatTimes = 1'000'000;
inline constexpr uint64_t kMaxTextRepeatBytes = 10'000'000;

// How much longer than the text it was given regex::replace may make its
// result: 16 MiB. A replace that does not lengthen its text is never
// refused, however long the text. Each expansion is measured before it is
// appended, so a call that would pass the limit stops there (a 1 MB text
// with a 10 KB template once grew to 2 GB and failed inside the allocator).
inline constexpr uint64_t kMaxRegexReplaceGrowth = uint64_t{16} << 20;

// The steps one regex call may take over all its searches. PCRE2 bounds one
// search at each start position (kMatchLimit), so a pattern that costs just
// under that at every position of a long text would run for hours. A step
// is an item of the pattern that a search reaches, or a character it moves
// past; a call has kRegexCallSteps (ten searches at the per-search limit),
// plus kRegexStepsPerTextByte for each byte of its text, so that ordinary
// patterns over long texts (a few steps a byte) are never refused.
inline constexpr uint64_t kRegexCallSteps = 10'000'000;
inline constexpr uint64_t kRegexStepsPerTextByte = 100;

}  // namespace zelk::stdlib
