// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// An input cut into pieces of sizes the fuzzer chooses, as text arrives from the network.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace korvel::fuzz {

// Takes `count` piece sizes, each from 1 to `largest`, from the front of the input.
inline std::vector<std::size_t> TakePieceSizes(FuzzedDataProvider& in, std::size_t count,
                                               std::size_t largest) {
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < count; ++i)
    sizes.push_back(in.ConsumeIntegralInRange<std::size_t>(1, largest));
  return sizes;
}

// `text` cut into pieces of the sizes given in turn, over and over.
inline std::vector<std::string_view> Pieces(std::string_view text,
                                            const std::vector<std::size_t>& sizes) {
  std::vector<std::string_view> pieces;
  for (std::size_t i = 0; !text.empty(); ++i) {
    pieces.push_back(text.substr(0, sizes[i % sizes.size()]));
    text.remove_prefix(pieces.back().size());
  }
  return pieces;
}

}  // namespace korvel::fuzz
