// Parameter indices a host may send that the effect has nothing behind: beside and between
// the ones it knows, far beyond them, negative, and the extremes of the type. The texts-only
// indices (1000 to 1009, a label each) have no setting and no value either.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <vector>

namespace zemtest {

inline constexpr std::int32_t kUnknownIndices[] = {8,
                                                   999,
                                                   1010,
                                                   1110,
                                                   1112,
                                                   1999,
                                                   2002,
                                                   3099,
                                                   3101,
                                                   4000,
                                                   -1,
                                                   -1000,
                                                   -1111,
                                                   std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::max()};

// The first, a middle and the last of the texts-only indices.
inline constexpr std::int32_t kTextOnlyIndices[] = {1000, 1001, 1005, 1009};

// Every index with no setting: the unknown ones, the texts-only ones, then `more`.
inline std::vector<std::int32_t> indicesWithoutASetting(
    std::initializer_list<std::int32_t> more = {}) {
  std::vector<std::int32_t> indices(std::begin(kUnknownIndices), std::end(kUnknownIndices));
  indices.insert(indices.end(), std::begin(kTextOnlyIndices), std::end(kTextOnlyIndices));
  indices.insert(indices.end(), more.begin(), more.end());
  return indices;
}

}  // namespace zemtest
