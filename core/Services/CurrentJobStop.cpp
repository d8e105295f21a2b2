/*
 * Keeps one stop token per thread; each scope swaps in its own and restores the former, so scopes
 * can nest.
 */
#include "core/Services/CurrentJobStop.hpp"

#include <utility>

namespace orvantis
{

namespace
{

thread_local std::stop_token current;

}

std::stop_token currentJobStopToken()
{
    return current;
}

CurrentJobStopScope::CurrentJobStopScope(std::stop_token stop)
    : previous_(std::exchange(current, std::move(stop)))
{
}

CurrentJobStopScope::~CurrentJobStopScope()
{
    current = std::move(previous_);
}

}
