// SPDX-License-Identifier: MIT
// The plain text of the manual's paragraphs: lines filled to a width.
#pragma once

#include <cstddef>
#include <string>

namespace tvnio {

// Stands for an unbreakable space ("\ ") until the words are laid out.
constexpr char kHardSpace = '\x01';

// `text` filled into lines of at most `width` columns (a longer word has a line of its own),
// the first starting with `first` and the others with `indent` blanks; each '\n' in `text`
// starts a line. Every line ends in '\n'.
std::string Fill(const std::string& text, const std::string& first, std::size_t indent,
                 std::size_t width);

}  // namespace tvnio
