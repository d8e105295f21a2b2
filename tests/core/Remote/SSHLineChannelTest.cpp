/*
 * Exercises the path from a pipe to a waiting reader. One loop cuts output bytes into lines and
 * yields them to a channel, another appends error text to a bounded box, and both mark their
 * target finished when the pipe ends. Readers block on the channel or box until data, the end, a
 * stop request or a deadline arrives. The tests use real threads and pipes, so short pauses set
 * the order in which things happen, and a write end must be closed before its reader can be
 * joined.
 */
#include "core/Remote/SSHLineChannel.hpp"
#include "core/Remote/SSHPipeIO.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <thread>
#include <unistd.h>

namespace orvantis
{
namespace
{

using namespace std::chrono_literals;

void waitForWaiters(std::future<std::optional<std::string>>& pending)
{
    // Lets the reader reach its wait before the next one starts.
    EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout);
}

TEST(LineChannelTest, BufferedLinesFinishAndLostLines)
{
    LineChannel channel;
    channel.yield("one");
    channel.yield("two");
    // Finishing keeps the lines already queued, so both are still delivered before the empty
    // result. A line yielded afterwards is dropped.
    channel.finish();
    channel.yield("after finish");
    EXPECT_EQ(channel.nextLine(), "one");
    EXPECT_EQ(channel.nextLine(), "two");
    EXPECT_EQ(channel.nextLine(), std::nullopt);
    EXPECT_TRUE(channel.isFinished());
}

TEST(LineChannelTest, WaitingReadersAreServedInOrderAndEndedByFinish)
{
    LineChannel channel;
    auto first = std::async(std::launch::async, [&] { return channel.nextLine(); });
    waitForWaiters(first);
    auto second = std::async(std::launch::async, [&] { return channel.nextLine(); });
    waitForWaiters(second);
    auto third = std::async(std::launch::async, [&] { return channel.nextLine(); });
    waitForWaiters(third);
    // Lines go to waiting readers in the order they began to wait, one line each. The third gets
    // none and would block on without finish().
    channel.yield("a");
    channel.yield("b");
    EXPECT_EQ(first.get(), "a");
    EXPECT_EQ(second.get(), "b");
    channel.finish();
    EXPECT_EQ(third.get(), std::nullopt);
}

TEST(LineChannelTest, CancelledAndTimedOutReadersGetNoLineButBufferedLinesStay)
{
    LineChannel channel;
    std::stop_source stop;
    auto cancelled = std::async(std::launch::async, [&] { return channel.nextLine(stop.get_token()); });
    waitForWaiters(cancelled);
    stop.request_stop();
    EXPECT_EQ(cancelled.get(), std::nullopt);

    const auto before = std::chrono::steady_clock::now();
    // The deadline is a point in time, not a duration. Just the lower bound is checked next, since
    // a busy machine may wake the thread late.
    EXPECT_EQ(channel.nextLine({}, before + 30ms), std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);

    // The cancelled and timed-out waits left no waiter behind that would swallow a line.
    channel.yield("kept");
    // This token was stopped long ago, yet the line is delivered: a buffered line comes before the
    // stop request.
    EXPECT_EQ(channel.nextLine(stop.get_token()), "kept");
    // A waiter id that is not known must be ignored.
    channel.cancelWaiter(12345);
}

TEST(StderrBoxTest, KeepsTheLastCharactersAndEndsWaitsOnce)
{
    StderrBox box;
    std::string longText;
    for (int i = 0; i < 3000; ++i) {
        longText += static_cast<char>('a' + i % 26);
    }
    box.append(longText);
    // Of 3000 characters the last 2048 stay, so the first 952 are dropped.
    EXPECT_TRUE(box.text() == longText.substr(3000 - 2048));

    // "e" + combining acute is one character: the bound never splits it.
    StderrBox clusters;
    std::string accented;
    for (int i = 0; i < 2100; ++i) {
        accented += "e\u0301";
    }
    clusters.append("x" + accented);
    const auto kept = clusters.text();
    // Each accented letter takes 3 bytes but counts as one character. Of 2101 characters the "x"
    // and the first 52 letters go, which leaves 2048 characters in 6144 bytes.
    EXPECT_EQ(kept.size(), 2048u * 3);
    EXPECT_EQ(kept.substr(0, 3), "e\u0301");

    auto waiting = std::async(std::launch::async, [&] { return box.waitUntilEOF(); });
    EXPECT_EQ(waiting.wait_for(30ms), std::future_status::timeout);
    box.markFinished();
    // Marking the end twice must do no harm, and a wait that starts after the end returns true at
    // once.
    box.markFinished();
    EXPECT_TRUE(waiting.get());
    EXPECT_TRUE(box.waitUntilEOF());

    StderrBox open;
    // This box never ends, so the deadline gives false.
    EXPECT_FALSE(open.waitUntilEOF({}, std::chrono::steady_clock::now() + 10ms));
}

// There is no destructor, so the ends have to be closed by hand. A reader sees the end of its
// input once the write end is closed.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read = fds[0];
        write = fds[1];
    }
};

std::vector<std::string> linesFrom(const std::vector<std::string>& chunks)
{
    Pipe pipe;
    auto channel = std::make_shared<LineChannel>();
    std::thread reader([&] { runOutputReaderLoop(pipe.read, channel); });
    for (const auto& chunk : chunks) {
        EXPECT_TRUE(writeAllNoSigPipe(pipe.write, chunk));
        // The pause gives the reader time to take each chunk as a separate read.
        std::this_thread::sleep_for(2ms);
    }
    ::close(pipe.write);
    // After the join the channel holds its lines and is finished, so the loop below ends instead
    // of blocking.
    reader.join();
    std::vector<std::string> lines;
    while (auto line = channel->nextLine()) {
        lines.push_back(*line);
    }
    EXPECT_TRUE(channel->isFinished());
    return lines;
}

TEST(SSHPipeReaderTest, OutputLinesDoNotDependOnReadBoundaries)
{
    // Whole lines, carriage returns trimmed except on the unterminated last line.
    const std::vector<std::string> trimmed { "first", "", "séc", "third", "last\r" };
    EXPECT_EQ(linesFrom({ "first\n\nséc\n\rthird\r\r\nlast\r" }), trimmed);
    std::vector<std::string> bytes;
    for (const char c : std::string("first\n\nséc\n\rthird\r\r\nlast\r")) {
        bytes.emplace_back(1, c);
    }
    // Sent byte by byte, the two bytes of "é" arrive in separate reads and must still form one
    // character.
    EXPECT_EQ(linesFrom(bytes), trimmed);
    EXPECT_EQ(linesFrom({ "bad \xff byte\n" }), std::vector<std::string> { "bad \uFFFD byte" });
    EXPECT_EQ(linesFrom({}), std::vector<std::string> {});
}

TEST(SSHPipeReaderTest, ErrorOutputDecodesEachReadOnItsOwn)
{
    Pipe pipe;
    auto box = std::make_shared<StderrBox>();
    std::thread reader([&] { runErrorReaderLoop(pipe.read, box); });
    // \xc3 is the first of the two bytes of "é"; the second follows in its own write.
    EXPECT_TRUE(writeAllNoSigPipe(pipe.write, "caf\xc3"));
    // Wait until the first read has been taken so the second read starts with the cut byte.
    for (int i = 0; i < 200 && box->text().empty(); ++i) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(writeAllNoSigPipe(pipe.write, "\xa9!"));
    ::close(pipe.write);
    reader.join();
    EXPECT_TRUE(box->isFinished());
    // Each half is decoded alone and turns into a replacement character, unlike in the output
    // reader, which joins them.
    EXPECT_EQ(box->text(), "caf\uFFFD\uFFFD!");
}

TEST(SSHPipeWriteTest, WritingToAPipeWithoutReaderFailsInsteadOfEndingTheProgram)
{
    Pipe pipe;
    ::close(pipe.read);
    // Writing to a pipe nobody reads normally raises SIGPIPE, which ends the process; here it must
    // come back as false. An empty text succeeds even so, because nothing needs to be written.
    EXPECT_FALSE(writeAllNoSigPipe(pipe.write, "SAMPLE 1 1 1\n"));
    EXPECT_FALSE(writeAllNoSigPipe(-1, "x"));
    EXPECT_TRUE(writeAllNoSigPipe(pipe.write, ""));
    ::close(pipe.write);

    // More than a pipe holds: the writer goes on where the reader left it.
    Pipe big;
    // This is 1 MiB, against 64 KiB that a Linux pipe holds by default. The reader needs its own
    // thread, or the write would block forever.
    const std::string payload(1 << 20, 'z');
    std::string received;
    std::thread reader([&] {
        char buffer[8192];
        ssize_t count = 0;
        while ((count = ::read(big.read, buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(big.read);
    });
    EXPECT_TRUE(writeAllNoSigPipe(big.write, payload));
    ::close(big.write);
    reader.join();
    EXPECT_EQ(received, payload);
}

}
}
