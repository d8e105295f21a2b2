// A busy loop with a name of its own, for tests that look for it among this machine's processes.
// Spins one core for the given number of milliseconds, or until killed without an argument.

#include <charconv>
#include <chrono>
#include <cstring>

int main(int argc, char** argv)
{
    long milliseconds = -1;
    if (argc > 1)
        std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), milliseconds);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    volatile unsigned long counter = 0;
    while (milliseconds < 0 || std::chrono::steady_clock::now() < end)
        for (int i = 0; i < 100000; ++i)
            counter = counter + 1;
    return 0;
}
