// SPDX-License-Identifier: MIT
// Streams that fail at every position of a record of 1 000 mixed values: a sink that refuses,
// or throws, at byte k; a source cut, or throwing, at byte k. Each is run on both paths and
// with the stream's exception mask set.
#include "support/Batches.h"
#include "support/Bytes.h"
#include "support/Paths.h"
#include "support/RandomValues.h"
#include "support/StreamBufs.h"
#include "support/Values.h"

#include <tarvon/TvnIOu.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string_view>

namespace {

using tarvon::io::CDataInputStream;
using tarvon::io::CDataOutputStream;
using tarvon::io::CEOFException;
using tarvon::io::CIOException;
using namespace tvntest;

// The record, its bytes, and where each value starts.
struct Record {
    // The default initialiser runs before the constructor body, so the values are already there
    // when the body writes them out.
    std::vector<Value> values = MixedRecord(1000, 8);  // about 12 KB
    std::string bytes;
    std::vector<std::size_t> starts;  // starts[i] is value i's first byte; one more at the end

    // Writes the values back to back into a sink that does not fail and notes out.Size() before
    // each one. Values of 4 and then 2 bytes give starts 0, 4, 6. The tests compare every faulty
    // run with these bytes.
    Record() {
        std::ostringstream sink;
        CDataOutputStream out(sink);
        for (const auto& v : values) {
            starts.push_back(static_cast<std::size_t>(out.Size()));
            WriteValue(out, v);
        }
        // The closing entry equals the length of the record. ValueAt needs it to bound the last
        // value, and the resume check reads starts[last] when last is one past the final value.
        starts.push_back(static_cast<std::size_t>(out.Size()));
        bytes = sink.str();
    }

    // The value that holds byte k.
    std::size_t ValueAt(std::size_t k) const {
        // A linear walk that needs k below bytes.size(); at k equal to the size it would run off
        // the end of starts. With starts 0, 4, 6, byte 3 gives value 0, while byte 4 gives value
        // 1, because a value's first byte belongs to it.
        std::size_t i = 0;
        while (starts[i + 1] <= k) ++i;
        return i;
    }
};

// Built on the first call and then shared by the tests in this file, which get it const and so
// cannot disturb each other's expectations.
const Record& TheRecord() {
    static const Record record;
    return record;
}

// How a sink fails at byte k.
enum class SinkFault { Refuses, Throws, RefusesUnderMask, ThrowsUnderMask };

std::string Name(SinkFault f) {
    switch (f) {
        case SinkFault::Refuses:
            return "refuses";
        case SinkFault::Throws:
            return "throws";
        case SinkFault::RefusesUnderMask:
            return "refuses, mask set";
        // ThrowsUnderMask lands here; using default gives the function a return on every path.
        default:
            return "throws, mask set";
    }
}

// For each position the values up to the failing one are written, and exactly one exception must
// come, from the value that holds byte k. Then the sink is mended and writing resumes on the same
// stream, to show that a failure costs no more than the value it hit.
TEST(FaultInjection, ASinkThatFailsAtEveryByte) {
    const Record& record = TheRecord();
    const std::size_t total = record.bytes.size();
    long positions = 0;
    for (const Way way : kBothWays) {
        for (const Path path : kBothPaths) {
            for (const SinkFault fault :
                 {SinkFault::Refuses, SinkFault::Throws, SinkFault::RefusesUnderMask,
                  SinkFault::ThrowsUnderMask}) {
                // The four faults are two independent choices, how the sink fails and whether the
                // mask is set, and the catch clauses below tell them apart by these two flags.
                const bool throwing =
                    fault == SinkFault::Throws || fault == SinkFault::ThrowsUnderMask;
                const bool masked =
                    fault == SinkFault::RefusesUnderMask || fault == SinkFault::ThrowsUnderMask;
                // Every byte for a refusing sink; a stride for the others, which take the same
                // code but for the way the failure arrives.
                const std::size_t stride = fault == SinkFault::Refuses ? 1
                                           : throwing && !masked       ? 3
                                                                       : 7;
                // k stops short of total, since a sink that fails after the last byte would let
                // the whole record through and no exception would come.
                for (std::size_t k = 0; k < total; k += stride) {
                    const std::string where = Name(way) + ", " + Name(path) + ", sink " +
                                              Name(fault) + " at byte " + std::to_string(k);
                    // A batch meets a put area that ends at the failing byte, and area boundaries
                    // inside values.
                    RefusingSink buf(k, throwing, way == Way::Batch ? 61 : 0);
                    std::ostream sink(&buf);
                    Use(sink, path);
                    // Only badbit is in the mask, the flag that a failed write is expected to
                    // leave on the sink.
                    if (masked) sink.exceptions(std::ios::badbit);
                    CDataOutputStream out(sink);
                    Writer writer(out, way);
                    const std::size_t failing = record.ValueAt(k);
                    int exceptions = 0;
                    for (std::size_t i = 0; i <= failing; ++i) {
                        try {
                            writer.Write(record.values[i]);
                        } catch (const CIOException&) {
                            // With no mask both kinds of failure, refusal and throw, must reach
                            // the caller as CIOException.
                            EXPECT_FALSE(masked) << where;
                            ++exceptions;
                            ASSERT_EQ(i, failing) << where;
                        } catch (const std::ios_base::failure&) {
                            // A refusal carries no exception of its own, so under the mask the
                            // stream raises its standard one. This clause must stay above the one
                            // for std::runtime_error, from which std::ios_base::failure derives
                            // since C++11.
                            EXPECT_TRUE(masked && !throwing) << where;
                            ++exceptions;
                            ASSERT_EQ(i, failing) << where;
                        } catch (const std::runtime_error&) {
                            // Under the mask an exception thrown by the sink must come through as
                            // itself, not turned into the stream's or the library's type.
                            EXPECT_TRUE(masked && throwing) << where;
                            ++exceptions;
                            ASSERT_EQ(i, failing) << where;
                        }
                    }
                    // Stands outside the try block, so an exception from End() fails the test
                    // instead of being counted as the expected one.
                    writer.End();
                    ASSERT_EQ(exceptions, 1) << where;
                    // The count includes the part of the failed value that got through. If the
                    // value covers bytes 4 to 7 and k is 6, Size() must be 6, neither 4 nor 8.
                    ASSERT_EQ(out.Size(), static_cast<int>(k)) << where;
                    ASSERT_TRUE(std::string_view(buf.Output()) ==
                                std::string_view(record.bytes).substr(0, k))
                        << where;
                    ASSERT_TRUE(sink.bad()) << where;
                    ++positions;

                    // Mended and closed, the stream takes the rest from the failed value on.
                    buf.Mend();
                    // Emptying the mask while badbit is still set throws nothing, because
                    // exceptions() raises only for bits in the new mask.
                    sink.exceptions(std::ios::goodbit);
                    out.Close();
                    // The failed value and the two after it, fewer near the end: with 1000 values
                    // and failing at 998, last is 1000 and two are written.
                    const std::size_t last = std::min(failing + 3, record.values.size());
                    for (std::size_t i = failing; i < last; ++i) writer.Write(record.values[i]);
                    writer.End();
                    const std::string_view all(record.bytes);
                    // Starts at the failed value's first byte, not at k, because that value is
                    // written again in full.
                    const std::string_view resumed = all.substr(
                        record.starts[failing], record.starts[last] - record.starts[failing]);
                    const std::string_view output(buf.Output());
                    // The part written before the failure stays in the sink, so the output is the
                    // first k bytes followed by whole values, with the start of the failed value
                    // in it twice.
                    ASSERT_TRUE(output.substr(0, k) == all.substr(0, k) &&
                                output.substr(k) == resumed)
                        << where;
                    // Close() does not reset the count. With k at 6, the failed value starting at
                    // 4 and the last of the three ending at 20, 16 bytes are resumed and Size() is
                    // 22.
                    ASSERT_EQ(out.Size(), static_cast<int>(k + resumed.size())) << where;
                }
            }
        }
    }
    RecordProperty("positions", static_cast<int>(positions));
}

// How a source fails at byte k.
enum class SourceFault { Ends, Throws, ThrowsUnderMask };

// Reads the record from a source that holds only its first k bytes and then ends or throws. Values
// before the failing one must read back, the failing one must throw the type that fits the fault,
// and the position is then done.
TEST(FaultInjection, ASourceThatFailsAtEveryByte) {
    const Record& record = TheRecord();
    const std::size_t total = record.bytes.size();
    for (const Way way : kBothWays) {
        for (const Path path : kBothPaths) {
            for (const SourceFault fault :
                 {SourceFault::Ends, SourceFault::Throws, SourceFault::ThrowsUnderMask}) {
                const bool masked = fault == SourceFault::ThrowsUnderMask;
                const std::size_t stride = fault == SourceFault::Ends ? 1 : masked ? 7 : 3;
                // k may equal total here: the source then holds the whole record, failing is
                // values.size(), and the run checks that nothing fails.
                for (std::size_t k = 0; k <= total; k += stride) {
                    const std::string where = Name(way) + ", " + Name(path) + " fault " +
                                              std::to_string(static_cast<int>(fault)) +
                                              " at byte " + std::to_string(k);
                    // A batch meets get areas of 61 bytes, which end inside values.
                    OneByteBuf cut(record.bytes.substr(0, k));
                    ChunkSource chunks(record.bytes.substr(0, k), 61);
                    ThrowingSource throwing(record.bytes.substr(0, k));
                    // The cast gives both arms of the conditional the common base type, as
                    // pointers to two different buffer classes would not convert to each other.
                    std::streambuf* ending =
                        way == Way::Batch ? static_cast<std::streambuf*>(&chunks) : &cut;
                    const auto consumed = [&] {
                        return way == Way::Batch ? chunks.Consumed() : cut.Consumed();
                    };
                    std::istream source(fault == SourceFault::Ends ? ending : &throwing);
                    Use(source, path);
                    if (masked) source.exceptions(std::ios::badbit);
                    CDataInputStream in(source);
                    Reader reader(in, way);
                    // The value that holds byte k fails. An identifier's bulk read reports nothing,
                    // so after one the next value fails instead, unless the mask lets the source's
                    // own exception through.
                    std::size_t failing = k < total ? record.ValueAt(k) : record.values.size();
                    // If k falls in identifier 5 and value 6 is an identifier too, failing becomes
                    // 7. When identifiers run to the end of the record it becomes values.size(),
                    // and no exception is expected.
                    while (!masked && failing < record.values.size() &&
                           IsIdentifier(record.values[failing])) {
                        ++failing;
                    }
                    for (std::size_t i = 0; i < record.values.size(); ++i) {
                        if (i < failing) {
                            const Value got = reader.Read(record.values[i]);
                            // An identifier cut short is read without an exception but holds only
                            // part of its bytes, so it is not compared. One at bytes 100 to 115
                            // with k at 110 ends at 116, which is above k.
                            if (record.starts[i + 1] <= k) {
                                ASSERT_TRUE(Same(got, record.values[i]))
                                    << where << ", value " << i;
                            }
                            continue;
                        }
                        switch (fault) {
                            case SourceFault::Ends:
                                ASSERT_THROW(reader.Read(record.values[i]), CEOFException) << where;
                                reader.End();
                                // The bytes of the cut value before the end are taken too, so the
                                // source stands at k and not at that value's start.
                                ASSERT_EQ(consumed(), k) << where;
                                break;
                            case SourceFault::Throws:
                                ASSERT_THROW(reader.Read(record.values[i]), CIOException) << where;
                                ASSERT_TRUE(source.bad()) << where;
                                break;
                            case SourceFault::ThrowsUnderMask:
                                ASSERT_THROW(reader.Read(record.values[i]), std::runtime_error)
                                    << where;
                                break;
                        }
                        // The breaks above leave only the switch; this one ends the loop over the
                        // values after the single expected failure.
                        break;
                    }
                }
            }
        }
    }
}

// Flush() itself reports nothing when the buffer's sync fails; the next write must throw and add
// nothing.
TEST(FaultInjection, AFailingFlushShowsAtTheNextValue) {
    const Record& record = TheRecord();
    for (const Path path : kBothPaths) {
        // Zero flushes before any value has been written, so the very first write is then the one
        // refused.
        for (std::size_t flushAfter = 0; flushAfter < 40; ++flushAfter) {
            SCOPED_TRACE(Name(path) + " flush after value " + std::to_string(flushAfter));
            FailingSyncBuf buf;
            std::ostream sink(&buf);
            Use(sink, path);
            CDataOutputStream out(sink);
            for (std::size_t i = 0; i < flushAfter; ++i) WriteValue(out, record.values[i]);
            EXPECT_NO_THROW(out.Flush());
            EXPECT_THROW(WriteValue(out, record.values[flushAfter]), CIOException);
            // With starts 0, 4, 6 and a flush after one value, both the count and the output must
            // stop at 4, so the refused value leaves no byte behind.
            EXPECT_EQ(out.Size(), static_cast<int>(record.starts[flushAfter]));
            EXPECT_EQ(buf.Output(), record.bytes.substr(0, record.starts[flushAfter]));
        }
    }
}

}  // namespace
