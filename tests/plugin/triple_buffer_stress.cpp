// Two threads through the snapshot hand-over: the writer fills every slot with one repeated value
// and publishes; the reader checks that each taken slot is whole and that values only grow. Built
// plain and with ThreadSanitizer.
#include "processor/SnapshotTripleBuffer.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

struct Payload
{
    int64_t sequence;
    int64_t words[1024]; // long enough that a torn copy would show
};

} // namespace

int main()
{
    constexpr int64_t kPublishes = 200000;
    auto buffer = std::make_unique<veskmurl::plugin::TripleBuffer<Payload>>();
    std::atomic<bool> done { false };
    int failures = 0;
    int64_t taken = 0;

    std::thread reader([&] {
        int64_t last = 0;
        for (;;)
        {
            const bool finished = done.load();
            if (const Payload* p = buffer->take())
            {
                ++taken;
                if (p->sequence <= last)
                    ++failures;
                for (const int64_t w : p->words)
                    if (w != p->sequence)
                    {
                        ++failures;
                        break;
                    }
                last = p->sequence;
            }
            else if (finished)
                break;
        }
        if (last != kPublishes)
            ++failures;
    });

    for (int64_t i = 1; i <= kPublishes; ++i)
    {
        Payload& slot = buffer->writeSlot();
        slot.sequence = i;
        for (int64_t& w : slot.words)
            w = i;
        buffer->publish();
    }
    done.store(true);
    reader.join();

    std::printf("%lld publishes, %lld taken, %d failures\n", static_cast<long long>(kPublishes),
                static_cast<long long>(taken), failures);
    return failures == 0 && taken > 0 ? 0 : 1;
}
