// Input reports filtered into the receive ring, mixed with takes and discards,
// against a model of the ring: a bounded queue whose discard takes effect at the
// consumer's next look, as the ring's single-producer/single-consumer design has it.
//   input: the ring's size, then operations (report, take, discard, look)
#include "FuzzCheck.h"
#include "interfaces/InputReportFilter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <deque>
#include <vector>

namespace
{
    struct RingModel
    {
        explicit RingModel (int capacityToUse) : capacity ((size_t) capacityToUse) {}

        bool push (std::uint8_t byte)
        {
            if (bytes.size() == capacity)
                return false;

            bytes.push_back (byte);
            return true;
        }

        void discardWaiting()       { toDiscard = bytes.size(); }

        bool take (std::uint8_t& byte)
        {
            applyDiscard();

            if (bytes.empty())
                return false;

            byte = bytes.front();
            bytes.pop_front();
            return true;
        }

        bool isEmpty()              { applyDiscard(); return bytes.empty(); }
        int getFreeSpace() const    { return (int) (capacity - bytes.size()); }

    private:
        void applyDiscard()
        {
            bytes.erase (bytes.begin(), bytes.begin() + (std::ptrdiff_t) toDiscard);
            toDiscard = 0;
        }

        const size_t capacity;
        std::deque<std::uint8_t> bytes;
        size_t toDiscard = 0; // bytes at the front that the consumer skips at its next look
    };
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* input, std::size_t size)
{
    FuzzedDataProvider provider (input, size);

    // Small rings fill up and wrap within a short input; the interface's is 999.
    const auto lastIndex = provider.ConsumeBool() ? (std::uint16_t) 999
                                                  : provider.ConsumeIntegralInRange<std::uint16_t> (1, 80);
    const std::uint8_t emptyValue = provider.ConsumeIntegral<std::uint8_t>();
    ByteRing ring (lastIndex, emptyValue);
    RingModel model (lastIndex);
    FUZZ_CHECK (ring.getCapacity() == lastIndex);

    while (provider.remaining_bytes() > 0)
    {
        switch (provider.ConsumeIntegralInRange (0, 5))
        {
            case 0:
            case 1:
            {
                // A report of up to 65 bytes in a buffer of exactly its length.
                const auto length = provider.ConsumeIntegralInRange (0, 65);
                const auto report = provider.ConsumeBytes<std::uint8_t> ((size_t) length);
                int expected = 0;

                for (size_t i = 1; i < report.size(); ++i)
                    if (report[i] != InputReportFilter::filler && model.push (report[i]))
                        ++expected;

                const auto stored = InputReportFilter::appendPayload (report.data(), (int) report.size(), ring);
                FUZZ_CHECK (stored == expected);
                break;
            }

            case 2:
            {
                for (auto n = provider.ConsumeIntegralInRange (1, 100); n > 0; --n)
                {
                    std::uint8_t byte = 0, expectedByte = 0;
                    const bool got = ring.take (byte);
                    FUZZ_CHECK (got == model.take (expectedByte));
                    FUZZ_CHECK (! got || (byte == expectedByte && byte != InputReportFilter::filler));
                }
                break;
            }

            case 3:
            {
                std::uint8_t expectedByte = 0;
                const auto byte = ring.take();
                FUZZ_CHECK (byte == (model.take (expectedByte) ? expectedByte : emptyValue));
                break;
            }

            case 4:
                ring.discardWaiting();
                model.discardWaiting();
                break;

            default:
                FUZZ_CHECK (ring.getFreeSpace() == model.getFreeSpace());
                FUZZ_CHECK (ring.isEmpty() == model.isEmpty());
                break;
        }
    }

    // What is left comes out in order, and then nothing.
    for (;;)
    {
        std::uint8_t byte = 0, expectedByte = 0;
        const bool got = ring.take (byte);
        FUZZ_CHECK (got == model.take (expectedByte));

        if (! got)
            break;

        FUZZ_CHECK (byte == expectedByte);
    }

    FUZZ_CHECK (ring.getFreeSpace() == lastIndex);
    return 0;
}
