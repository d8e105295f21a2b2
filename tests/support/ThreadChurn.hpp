#pragma once

#include "tests/support/ChildProcess.hpp"

#include <chrono>
#include <pthread.h>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace orvantis::test
{

inline void* shortLivedThread(void*)
{
    ::usleep(3000);
    return nullptr;
}

// Starts a detached thread that ends after about 3 ms; it inherits the caller's nice value.
inline void startShortLivedThread(void* (*body)(void*) = shortLivedThread)
{
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    ::pthread_create(&thread, &attributes, body, nullptr);
    ::pthread_attr_destroy(&attributes);
}

[[noreturn]] inline void startThreadsForEver()
{
    for (;;) {
        startShortLivedThread();
        ::usleep(1000);
    }
}

inline void* threadStarter(void*)
{
    startThreadsForEver();
}

// For a child process: the main thread and a second long-lived one each start a short-lived thread
// every millisecond or so, for ever, so threads start and end every few milliseconds, also from a
// thread other than the main one.
[[noreturn]] inline void churnThreads()
{
    startShortLivedThread(threadStarter);
    startThreadsForEver();
}

// A child running churnThreads, in a session of its own when asked; returns once it has several threads.
inline ChildProcess churningProcess(bool ownSession = false)
{
    auto child = ChildProcess::fork([ownSession]() -> int {
        if (ownSession) {
            ::setsid();
        }
        churnThreads();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline && threadNiceValues(child.pid()).size() < 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return child;
}

// The distinct nice values `ps -L` shows for the threads of a process.
inline std::set<std::string> psThreadNiceValues(pid_t pid)
{
    std::istringstream lines(runForOutput({ "ps", "-L", "-o", "nice=", "-p", std::to_string(pid) }));
    std::set<std::string> values;
    for (std::string value; lines >> value;) {
        values.insert(value);
    }
    return values;
}

}
