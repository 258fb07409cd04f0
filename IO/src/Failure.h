// SPDX-License-Identifier: MIT
// Where a data stream's failure cause is recorded: a slot of the std::ios_base's own iword
// storage, one for readers and one for writers.
#pragma once

#include <tarvon/io/Failure.h>

#include <ios>

namespace tarvon::io::detail {

enum class FailureSlot { Reader, Writer };

// Records `failure` as the stream's most recent failure; throws nothing. Where iword must
// grow and cannot, iword itself sets the stream's bad flag (the stream's exception that this
// may raise is set aside here: the failure being recorded is what the caller gets).
void RecordFailure(std::ios_base& ios, FailureSlot slot, EFailure failure) noexcept;

// The stream's most recent failure, EFailure::None if none was recorded.
EFailure LastFailure(std::ios_base& ios, FailureSlot slot) noexcept;

}  // namespace tarvon::io::detail
