// SPDX-License-Identifier: MIT
// The failure causes: their phrases, and their slots in the stream's iword storage.
#include "Failure.h"

namespace tarvon::io {

namespace detail {

namespace {

// The slots are taken on first use (a function's static, not an object built at load time).
int SlotIndex(FailureSlot slot) noexcept {
    static const int reader = std::ios_base::xalloc();
    static const int writer = std::ios_base::xalloc();
    return slot == FailureSlot::Reader ? reader : writer;
}

}  // namespace

void RecordFailure(std::ios_base& ios, FailureSlot slot, EFailure failure) noexcept {
    try {
        ios.iword(SlotIndex(slot)) = static_cast<long>(failure);
    } catch (...) {  // iword could not grow: the stream is bad, by iword's own rule
    }
}

EFailure LastFailure(std::ios_base& ios, FailureSlot slot) noexcept {
    try {
        const long value = ios.iword(SlotIndex(slot));
        if (value >= 0 && value <= static_cast<long>(EFailure::NoRoom)) {
            return static_cast<EFailure>(value);
        }
    } catch (...) {
    }
    return EFailure::None;
}

}  // namespace detail

const char* Describe(EFailure failure) noexcept {
    switch (failure) {
        case EFailure::None:
            return "no failure";
        case EFailure::EndOfInput:
            return "the input ended inside a value";
        case EFailure::StreamFailed:
            return "the stream failed";
        case EFailure::ArrayLimit:
            return "an array exceeds the array limit";
        case EFailure::TransactionLimit:
            return "a read would keep more than the transaction limit";
        case EFailure::MalformedText:
            return "the text is malformed";
        case EFailure::TextTooLong:
            return "the text is too long for a string's 16-bit byte count";
        case EFailure::NoRoom:
            return "an array is larger than the room given for it";
    }
    return "unknown failure";
}

}  // namespace tarvon::io
