// SPDX-License-Identifier: MIT
// Random values of every kind, for round trips and sweeps.
#pragma once

#include "Values.h"

#include <random>
#include <vector>

namespace tvntest {

// A random value of kind `kind` (an index into Value); texts and arrays have at most `longest`
// units or bytes.
inline Value RandomValue(std::mt19937_64& rng, std::size_t kind, std::size_t longest = 40) {
    auto bits = [&] { return rng(); };
    auto text = [&](std::size_t max) {
        std::u16string t(static_cast<std::size_t>(rng() % (max + 1)), u'\0');
        for (auto& u : t) {
            // Mostly the interesting edges: zero, ASCII, two- and three-byte units, surrogates.
            switch (rng() % 4) {
                case 0:
                    u = static_cast<char16_t>(rng() % 0x80);
                    break;
                case 1:
                    u = static_cast<char16_t>(0x80 + rng() % 0x780);
                    break;
                case 2:
                    u = static_cast<char16_t>(0xD800 + rng() % 0x800);
                    break;
                default:
                    u = static_cast<char16_t>(rng());
                    break;
            }
        }
        return t;
    };
    switch (kind) {
        case 0:
            return (bits() & 1) != 0;
        case 1:
            return Byte{FromBits<signed char>(bits())};
        case 2:
            return FromBits<short>(bits());
        case 3:
            return static_cast<char16_t>(bits());
        case 4:
            return FromBits<int>(bits());
        case 5:
            return FromBits<long long>(bits());
        case 6:
            return BitsFloat(static_cast<std::uint32_t>(bits()));
        case 7:
            return BitsDouble(bits());
        case 8:
            return Utf{text(longest)};
        case 9: {
            std::vector<char> b(static_cast<std::size_t>(rng() % (longest + 1)));
            for (auto& c : b) c = static_cast<char>(static_cast<unsigned char>(rng()));
            return ByteArray{b};
        }
        case 10:
            return CharArray{text(longest)};
        case 11: {
            char b[16];
            for (auto& c : b) c = static_cast<char>(static_cast<unsigned char>(rng()));
            return CUUID(b);
        }
        default: {
            char b[14];
            for (auto& c : b) c = static_cast<char>(static_cast<unsigned char>(rng()));
            return CUID(b);
        }
    }
}

// `count` values of every kind in turn, the same on every run.
inline std::vector<Value> MixedRecord(std::size_t count, std::size_t longest = 40) {
    std::mt19937_64 rng(7);
    std::vector<Value> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(RandomValue(rng, i % std::variant_size_v<Value>, longest));
    }
    return values;
}

}  // namespace tvntest
