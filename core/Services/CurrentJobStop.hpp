#pragma once

#include <stop_token>

namespace orvantis
{

// The stop token of the background job running on this thread. Work deep inside a job (an ssh run, an
// administrator prompt) reads it where no caller can hand one down, so quitting ends its children
// rather than leaving them to their own deadlines. Outside a job it cannot be stopped.
std::stop_token currentJobStopToken();

// Makes `stop` the current job's token on this thread until it goes out of scope.
class CurrentJobStopScope
{
public:
    explicit CurrentJobStopScope(std::stop_token stop);
    ~CurrentJobStopScope();
    CurrentJobStopScope(const CurrentJobStopScope&) = delete;
    CurrentJobStopScope& operator=(const CurrentJobStopScope&) = delete;

private:
    std::stop_token previous_;
};

}
