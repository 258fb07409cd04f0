// SPDX-License-Identifier: MIT
// Byte helpers for the tests: hex text to bytes and back.
#pragma once

#include <cctype>
#include <stdexcept>
#include <string>

namespace tvntest {

// "00 0A ff" -> the three bytes; blanks are ignored.
inline std::string FromHex(const std::string& hex) {
    std::string bytes;
    int high = -1;
    for (const char c : hex) {
        if (c == ' ') {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            throw std::invalid_argument("not hex: " + hex);
        }
        const int digit = std::stoi(std::string(1, c), nullptr, 16);
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<char>(static_cast<unsigned char>(high * 16 + digit)));
            high = -1;
        }
    }
    if (high >= 0) {
        throw std::invalid_argument("odd hex: " + hex);
    }
    return bytes;
}

// The bytes as upper-case hex pairs separated by blanks.
inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!hex.empty()) {
            hex.push_back(' ');
        }
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0xF]);
    }
    return hex;
}

}  // namespace tvntest
