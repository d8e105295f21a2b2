// A busy loop with a name of its own, for tests that look for it among this machine's processes.
// Spins one core for the given number of milliseconds, or until killed without an argument (or with a
// negative one). A second argument spins only that percentage of every 100 ms and sleeps the rest.

#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    long milliseconds = -1;
    long duty = 100;
    if (argc > 1)
        std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), milliseconds);
    if (argc > 2)
        std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), duty);
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    const auto period = std::chrono::milliseconds(100);
    const auto busy = period * duty / 100;
    volatile unsigned long counter = 0;
    while (milliseconds < 0 || Clock::now() < end) {
        const auto start = Clock::now();
        while (Clock::now() - start < busy)
            for (int i = 0; i < 100000; ++i)
                counter = counter + 1;
        if (busy < period)
            std::this_thread::sleep_until(start + period);
    }
    return 0;
}
