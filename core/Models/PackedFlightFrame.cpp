/*
 * Packs a FlightFrame into one contiguous block of bytes and rebuilds it from there. The
 * constructor measures the frame with packedSize, allocates exactly that much and fills it through
 * a Writer; unpack walks the block with a Reader in the same order. Sizing, writing and reading
 * share the two member arrays, but the steps around them are spelled out in each and must be
 * changed together. After construction the block is not written again, which is what lets copies
 * share it.
 */
#include "core/Models/PackedFlightFrame.hpp"

#include <array>
#include <cstring>
#include <string_view>

namespace orvantis {

namespace {

// The block: the time, the fourteen figures, the host, then each list as a count and its entries
// (pid, value, name). Counts and text lengths are variable-length integers, 7 bits a byte; a name or
// host under 128 bytes costs one byte more than its text.
constexpr std::array<float FlightFrame::*, 14> figureMembers {
    &FlightFrame::cpuTotal,
    &FlightFrame::cpuSuper,
    &FlightFrame::cpuPerf,
    &FlightFrame::cpuEff,
    &FlightFrame::memUsedMB,
    &FlightFrame::memPressurePct,
    &FlightFrame::swapUsedMB,
    &FlightFrame::gpuUtilPct,
    &FlightFrame::diskReadMBps,
    &FlightFrame::diskWriteMBps,
    &FlightFrame::netRxMBps,
    &FlightFrame::netTxMBps,
    &FlightFrame::maxTempC,
    &FlightFrame::packageWatts,
};

constexpr std::array<std::vector<FlightProcessSample> FlightFrame::*, 3> listMembers {
    &FlightFrame::topCPU,
    &FlightFrame::topMemory,
    &FlightFrame::topDisk,
};

// A field added to the frame has to be packed too.
static_assert(sizeof(FlightFrame)
    == sizeof(std::int64_t) + sizeof(std::string) + figureMembers.size() * sizeof(float)
        + listMembers.size() * sizeof(std::vector<FlightProcessSample>));
// The pid takes four bytes in the block but is counted as eight here, leaving room for alignment
// padding beside the double.
static_assert(sizeof(FlightProcessSample) == 2 * sizeof(std::int32_t) + sizeof(std::string) + sizeof(double));

// Has to agree with Writer::putLength: lengths 0 to 127 take one byte, 128 to 16383 take two.
std::size_t lengthBytes(std::size_t length)
{
    std::size_t bytes = 1;
    while (length >= 0x80) {
        length >>= 7;
        ++bytes;
    }
    return bytes;
}

// Must equal the number of bytes the constructor writes, as the Writer has no limit of its own. A
// frame with an empty host and empty lists needs 8 + 56 + 1 + 3 = 68 bytes.
std::size_t packedSize(const FlightFrame& frame)
{
    std::size_t size = sizeof(std::int64_t) + figureMembers.size() * sizeof(float) + lengthBytes(frame.hostId.size())
        + frame.hostId.size();
    for (const auto list : listMembers) {
        const auto& samples = frame.*list;
        size += lengthBytes(samples.size());
        for (const auto& sample : samples) {
            size += sizeof(std::int32_t) + sizeof(double) + lengthBytes(sample.name.size()) + sample.name.size();
        }
    }
    return size;
}

// A cursor over memory owned by the caller, which must have room for what is put.
class Writer {
public:
    explicit Writer(std::byte* out)
        : out_(out)
    {
    }

    template <typename T>
    void put(T value)
    {
        // Copied bytewise because texts of any length come before, so a value may start at an
        // unaligned address.
        std::memcpy(out_, &value, sizeof value);
        out_ += sizeof value;
    }

    void putLength(std::size_t length)
    {
        // Low seven bits go first, with the top bit set while more follow: 300 becomes 0xAC, 0x02.
        while (length >= 0x80) {
            *out_++ = std::byte((length & 0x7F) | 0x80);
            length >>= 7;
        }
        *out_++ = std::byte(length);
    }

    void putText(std::string_view text)
    {
        putLength(text.size());
        std::memcpy(out_, text.data(), text.size());
        out_ += text.size();
    }

private:
    std::byte* out_;
};

// Carries no end of block, so the calls must repeat the writes in the same order and with the same
// types.
class Reader {
public:
    explicit Reader(const std::byte* in)
        : in_(in)
    {
    }

    template <typename T>
    T get()
    {
        T value;
        std::memcpy(&value, in_, sizeof value);
        in_ += sizeof value;
        return value;
    }

    std::size_t getLength()
    {
        std::size_t length = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned>(*in_++);
            // For 0xAC, 0x02 this gives 44, then 44 + (2 << 7) = 300; the clear top bit of the
            // second byte ends the loop.
            length |= std::size_t(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                return length;
            }
        }
    }

    std::string getText()
    {
        const std::size_t length = getLength();
        std::string text(reinterpret_cast<const char*>(in_), length);
        in_ += length;
        return text;
    }

private:
    const std::byte* in_;
};

}

PackedFlightFrame::PackedFlightFrame(const FlightFrame& frame)
{
    const std::size_t size = packedSize(frame);
    // The memory starts uninitialised, so each byte counted by packedSize has to be written below.
    auto bytes = std::make_shared_for_overwrite<std::byte[]>(size);
    Writer writer(bytes.get());
    writer.put(frame.timestampMs);
    for (const auto figure : figureMembers) {
        writer.put(frame.*figure);
    }
    writer.putText(frame.hostId);
    for (const auto list : listMembers) {
        const auto& samples = frame.*list;
        writer.putLength(samples.size());
        for (const auto& sample : samples) {
            writer.put(sample.pid);
            writer.put(sample.value);
            writer.putText(sample.name);
        }
    }
    bytes_ = std::move(bytes);
}

// The time is packed first, so it can be read without unpacking the rest. An empty object gives 0.
std::int64_t PackedFlightFrame::timestampMs() const
{
    return bytes_ == nullptr ? 0 : Reader(bytes_.get()).get<std::int64_t>();
}

FlightFrame PackedFlightFrame::unpack() const
{
    FlightFrame frame;
    if (bytes_ == nullptr) {
        return frame;
    }
    Reader reader(bytes_.get());
    frame.timestampMs = reader.get<std::int64_t>();
    for (const auto figure : figureMembers) {
        frame.*figure = reader.get<float>();
    }
    frame.hostId = reader.getText();
    // Members set directly rather than through the constructors, which would cut names and lists.
    for (const auto list : listMembers) {
        auto& samples = frame.*list;
        // The count precedes the entries, so the list gets its full size before they are filled in
        // place.
        samples.resize(reader.getLength());
        for (auto& sample : samples) {
            sample.pid = reader.get<std::int32_t>();
            sample.value = reader.get<double>();
            sample.name = reader.getText();
        }
    }
    return frame;
}

}
