// Read streams over HTTP that goes well: polled, scheduled, several at once, and their lifetimes.
#include "Platform/CoreFoundation/CFNumber.h"
#include "tests/Platform/CFNetwork/StreamReader.h"
#include "tests/support/FakeHome.h"
#include "tests/support/ScopedServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

std::string pattern(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(i * 31 + i / 251);
    return text;
}

} // namespace

TEST(CFHTTPMessage, RequestHasNoStatusAndNeedsAnAddress)
{
    const CFRef method = adoptCF(CFStringCreateWithView(u"GET"));
    EXPECT_EQ(CFHTTPMessageCreateRequest(kCFAllocatorDefault, method, nullptr, kCFHTTPVersion1_1), nullptr);
    const CFRef text = adoptCF(CFStringCreateWithView(u"http://127.0.0.1/"));
    const CFRef url = adoptCF(CFURLCreateWithString(kCFAllocatorDefault, text, nullptr));
    const CFRef request
        = adoptCF(CFHTTPMessageCreateRequest(kCFAllocatorDefault, method, url, kCFHTTPVersion1_1));
    EXPECT_EQ(CFHTTPMessageGetResponseStatusCode(request), 0);
}

TEST(CFHTTPMessageDeathTest, RefusesAnotherMethod)
{
    const CFRef method = adoptCF(CFStringCreateWithView(u"POST"));
    EXPECT_DEATH(CFHTTPMessageCreateRequest(kCFAllocatorDefault, method, nullptr, kCFHTTPVersion1_1),
        "failed assertion");
}

TEST(CFReadStream, PollsABodyToItsEnd)
{
    ScopedServer server;
    server.on("/a", answer::ok("hello"));
    server.expect("/a", 1);
    const CFRef stream = makeStream(server.url("/a"));
    EXPECT_EQ(CFReadStreamGetStatus(stream), kCFStreamStatusNotOpen);
    const StreamResult result = pollToEnd(stream);
    EXPECT_EQ(result.body, "hello");
    EXPECT_EQ(result.status, kCFStreamStatusAtEnd);
    EXPECT_EQ(result.answer, 200);
    CFReadStreamClose(stream);
    EXPECT_EQ(CFReadStreamGetStatus(stream), kCFStreamStatusClosed);
    EXPECT_EQ(answerStatus(stream), 0);
}

TEST(CFReadStream, TellsOpenThenBytesThenEnd)
{
    ScopedServer server;
    server.on("/a", answer::ok("hello"));
    const CFRef stream = makeStream(server.url("/a"));
    StreamReader reader(stream);
    EXPECT_TRUE(reader.events().empty()) << "events come out of the event loop only";
    ASSERT_TRUE(reader.run());
    EXPECT_THAT(reader.events(),
        ElementsAre(
            kCFStreamEventOpenCompleted, kCFStreamEventHasBytesAvailable, kCFStreamEventEndEncountered));
    EXPECT_EQ(reader.body(), "hello");
    EXPECT_EQ(answerStatus(stream), 200);
}

TEST(CFReadStream, TellsOfBytesAgainAfterAReadThatLeftSome)
{
    ScopedServer server;
    server.on("/a", answer::ok("hello"));
    const CFRef stream = makeStream(server.url("/a"));
    StreamReader reader(stream, 2);
    ASSERT_TRUE(reader.run());
    EXPECT_THAT(reader.events(),
        ElementsAre(kCFStreamEventOpenCompleted, kCFStreamEventHasBytesAvailable,
            kCFStreamEventHasBytesAvailable, kCFStreamEventHasBytesAvailable, kCFStreamEventEndEncountered));
    EXPECT_EQ(reader.body(), "hello");
}

TEST(CFReadStream, DeliversOnlyTheEventsAskedFor)
{
    ScopedServer server;
    server.on("/a", answer::ok(""));
    const CFRef stream = makeStream(server.url("/a"));
    std::vector<CFStreamEventType> events;
    CFStreamClientContext context;
    context.info = &events;
    CFReadStreamSetClient(
        stream, kCFStreamEventEndEncountered,
        [](CFReadStreamRef, CFStreamEventType event, void* info) {
            static_cast<std::vector<CFStreamEventType>*>(info)->push_back(event);
        },
        &context);
    CFReadStreamScheduleWithRunLoop(stream, CFRunLoopGetCurrent(), kCFRunLoopCommonModes);
    ASSERT_TRUE(CFReadStreamOpen(stream));
    ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
    EXPECT_THAT(events, ElementsAre(kCFStreamEventEndEncountered));
}

TEST(CFReadStream, LargeBodyArrivesWholeThroughItsBoundedBuffer)
{
    const std::string body = pattern(5'000'000);
    ScopedServer server;
    server.on("/large", answer::ok(body));
    const CFRef polled = makeStream(server.url("/large"));
    EXPECT_TRUE(pollToEnd(polled).body == body);
    const CFRef scheduled = makeStream(server.url("/large"));
    StreamReader reader(scheduled);
    ASSERT_TRUE(reader.run());
    EXPECT_TRUE(reader.body() == body);
}

TEST(CFReadStream, StopsTakingFromTheNetworkWhileTheReaderIsBehind)
{
    // What the sockets of both sides hold comes on top of the stream's own buffer.
    constexpr std::size_t kBoundBytes = 20'000'000;
    ScopedServer endless;
    endless.on("/endless",
        ServerScript().send(answer::head(200, {})).sendRepeatedly(std::string(1'000'000, 'x'), 1000));
    ScopedServer server;
    server.on("/other", answer::ok(pattern(3 * kBoundBytes)));
    const CFRef unread = makeStream(endless.url("/endless"));
    ASSERT_TRUE(CFReadStreamOpen(unread));
    // Polling one stream moves all of them on.
    EXPECT_EQ(pollToEnd(makeStream(server.url("/other"))).body.size(), 3 * kBoundBytes);
    EXPECT_GT(endless.bytesSent(), 1'000'000u);
    EXPECT_LT(endless.bytesSent(), kBoundBytes);
    EXPECT_EQ(CFReadStreamGetStatus(unread), kCFStreamStatusOpen);
    CFReadStreamClose(unread);
    EXPECT_TRUE(endless.waitForClientsGone(1)) << "the server was still sending";
}

TEST(CFReadStream, KeepsConnectionsAliveBetweenStreams)
{
    ScopedServer server;
    server.on("/a", answer::ok("one"));
    for (int i = 0; i < 5; ++i) {
        const CFRef stream = makeStream(server.url("/a"));
        EXPECT_EQ(pollToEnd(stream).body, "one");
    }
    EXPECT_EQ(server.connections(), 1);
}

TEST(CFReadStream, SendsTheMinimumOfHeaderFields)
{
    ScopedServer server;
    server.on("/a", answer::ok("x"));
    pollToEnd(makeStream(server.url("/a")));
    ASSERT_EQ(server.requests().size(), 1u);
    const ServerRequest request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(request.headers,
        (std::map<std::string, std::string> {
            {"host", "127.0.0.1:" + std::to_string(server.port())}, {"accept", "*/*"}}));
}

TEST(CFReadStream, NameAndPasswordOfAnAddressGoToItsServerOnly)
{
    ScopedServer other;
    other.on("/b", answer::ok("x"));
    ScopedServer server;
    server.on("/a", answer::redirect(302, other.url("/b")));
    const std::string url = "http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/a";
    EXPECT_EQ(pollToEnd(makeStream(url)).body, "x");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].headers.at("authorization"), "Basic dXNlcjpzZWNyZXQ=");
    EXPECT_EQ(server.requests()[0].target, "/a");
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].headers.count("authorization"), 0u);
}

TEST(CFReadStream, HostNamesAreLookedUp)
{
    ScopedServer server;
    server.on("/a", answer::ok("by name"));
    const std::string url = "http://localhost:" + std::to_string(server.port()) + "/a";
    const CFRef scheduled = makeStream(url);
    StreamReader reader(scheduled);
    ASSERT_TRUE(reader.run());
    EXPECT_EQ(reader.body(), "by name");
    EXPECT_EQ(pollToEnd(makeStream(url)).body, "by name");
}

TEST(CFReadStream, AsksTheProxyOfTheEnvironment)
{
    ScopedServer proxy;
    proxy.on("http://updates.invalid/x", answer::ok("by proxy"));
    const ScopedEnvironment noExceptions("no_proxy");
    const ScopedEnvironment environment("http_proxy", proxy.url("/"));
    EXPECT_EQ(pollToEnd(makeStream("http://updates.invalid/x")).body, "by proxy");
}

TEST(CFReadStream, SeveralStreamsRunAtOnce)
{
    ScopedServer server;
    std::vector<CFRef<CFReadStreamRef>> streams;
    std::vector<std::unique_ptr<StreamReader>> readers;
    for (int i = 0; i < 8; ++i) {
        const std::string path = "/" + std::to_string(i);
        server.on(path, answer::ok(pattern(200'000 + static_cast<std::size_t>(i))));
        streams.push_back(makeStream(server.url(path)));
        readers.push_back(std::make_unique<StreamReader>(streams.back()));
    }
    for (std::size_t i = 0; i < readers.size(); ++i) {
        ASSERT_TRUE(readers[i]->run());
        EXPECT_TRUE(readers[i]->body() == pattern(200'000 + i)) << i;
    }
}

TEST(CFReadStream, PolledStreamLeavesTheEventsOfScheduledOnesQueued)
{
    ScopedServer server;
    server.on("/async", answer::ok("async"));
    server.on("/sync", answer::ok(pattern(300'000)));
    const CFRef scheduled = makeStream(server.url("/async"));
    StreamReader reader(scheduled);
    EXPECT_EQ(pollToEnd(makeStream(server.url("/sync"))).body.size(), 300'000u);
    EXPECT_TRUE(reader.events().empty());
    ASSERT_TRUE(reader.run());
    EXPECT_EQ(reader.body(), "async");
}

TEST(CFReadStream, PollingWithinACallbackWorks)
{
    ScopedServer server;
    server.on("/outer", answer::ok("outer"));
    server.on("/inner", answer::ok("inner"));
    struct Outer {
        std::string innerURL;
        std::string innerBody;
        int calls = 0;
    } outer {server.url("/inner"), {}, 0};
    const CFRef stream = makeStream(server.url("/outer"));
    CFStreamClientContext context;
    context.info = &outer;
    CFReadStreamSetClient(
        stream, kCFStreamEventHasBytesAvailable,
        [](CFReadStreamRef, CFStreamEventType, void* info) {
            Outer& state = *static_cast<Outer*>(info);
            ++state.calls;
            state.innerBody = pollToEnd(makeStream(state.innerURL)).body;
        },
        &context);
    CFReadStreamScheduleWithRunLoop(stream, CFRunLoopGetCurrent(), kCFRunLoopCommonModes);
    CFReadStreamOpen(stream);
    ASSERT_TRUE(waitUntil([&] { return outer.calls > 0; }));
    EXPECT_EQ(outer.innerBody, "inner");
    EXPECT_EQ(outer.calls, 1);
}

TEST(CFReadStream, CallbackIsNotEnteredAgainFromANestedEventLoop)
{
    ScopedServer server;
    server.on("/a", answer::ok(pattern(100'000)));
    struct Depth {
        int now = 0;
        int most = 0;
        bool over = false;
    } depth;
    const CFRef stream = makeStream(server.url("/a"));
    CFStreamClientContext context;
    context.info = &depth;
    CFReadStreamSetClient(
        stream, kCFStreamEventHasBytesAvailable | kCFStreamEventEndEncountered,
        [](CFReadStreamRef source, CFStreamEventType event, void* info) {
            Depth& state = *static_cast<Depth*>(info);
            state.most = std::max(state.most, ++state.now);
            UInt8 bytes[1000];
            if (event == kCFStreamEventHasBytesAvailable)
                CFReadStreamRead(source, bytes, sizeof bytes);
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
            state.over = event == kCFStreamEventEndEncountered;
            --state.now;
        },
        &context);
    CFReadStreamScheduleWithRunLoop(stream, CFRunLoopGetCurrent(), kCFRunLoopCommonModes);
    CFReadStreamOpen(stream);
    ASSERT_TRUE(waitUntil([&] { return depth.over; }));
    EXPECT_EQ(depth.most, 1);
}

TEST(CFReadStream, MayBeClosedAndReleasedInItsOwnCallback)
{
    for (const CFStreamEventType when :
        {kCFStreamEventOpenCompleted, kCFStreamEventHasBytesAvailable, kCFStreamEventEndEncountered}) {
        ScopedServer server;
        server.on("/a", answer::ok("hello"));
        struct Owner {
            CFRef<CFReadStreamRef> stream;
            CFStreamEventType when;
            int callsAfter = 0;
        } owner {makeStream(server.url("/a")), when, 0};
        CFStreamClientContext context;
        context.info = &owner;
        CFReadStreamSetClient(
            owner.stream,
            kCFStreamEventOpenCompleted | kCFStreamEventHasBytesAvailable | kCFStreamEventEndEncountered,
            [](CFReadStreamRef stream, CFStreamEventType event, void* info) {
                Owner& self = *static_cast<Owner*>(info);
                if (!self.stream)
                    ++self.callsAfter;
                UInt8 bytes[100];
                if (event == kCFStreamEventHasBytesAvailable)
                    CFReadStreamRead(stream, bytes, sizeof bytes);
                if (event != self.when)
                    return;
                CFReadStreamClose(stream);
                self.stream = nullptr;
            },
            &context);
        CFReadStreamScheduleWithRunLoop(owner.stream, CFRunLoopGetCurrent(), kCFRunLoopCommonModes);
        CFReadStreamOpen(owner.stream);
        EXPECT_TRUE(waitUntil([&] { return !owner.stream; })) << when;
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
        EXPECT_EQ(owner.callsAfter, 0) << when;
    }
}

TEST(CFReadStream, ReleasedStreamIsNotToldOfQueuedEvents)
{
    ScopedServer server;
    server.on("/a", answer::ok("hello"));
    int calls = 0;
    {
        const CFRef stream = makeStream(server.url("/a"));
        CFStreamClientContext context;
        context.info = &calls;
        CFReadStreamSetClient(
            stream, kCFStreamEventOpenCompleted,
            [](CFReadStreamRef, CFStreamEventType, void* info) { ++*static_cast<int*>(info); }, &context);
        CFReadStreamScheduleWithRunLoop(stream, CFRunLoopGetCurrent(), kCFRunLoopCommonModes);
        ASSERT_TRUE(CFReadStreamOpen(stream)); // its first event is queued now
    }
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    EXPECT_EQ(calls, 0);
}

TEST(CFReadStream, UnscheduledStreamTellsNothingUntilItIsScheduledAgain)
{
    ScopedServer server;
    server.on("/a", answer::ok("hello"));
    const CFRef stream = makeStream(server.url("/a"));
    StreamReader reader(stream);
    CFReadStreamUnscheduleFromRunLoop(stream, CFRunLoopGetCurrent(), kCFRunLoopCommonModes);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    EXPECT_TRUE(reader.events().empty());
    CFReadStreamScheduleWithRunLoop(stream, CFRunLoopGetCurrent(), kCFRunLoopCommonModes);
    ASSERT_TRUE(reader.run());
    EXPECT_EQ(reader.body(), "hello");
}

TEST(CFReadStream, OpensOnceAndTakesItsPropertyBeforeThat)
{
    ScopedServer server;
    server.on("/a", answer::ok("hello"));
    const CFRef stream = makeStream(server.url("/a"));
    ASSERT_TRUE(CFReadStreamOpen(stream));
    EXPECT_FALSE(CFReadStreamOpen(stream));
    const CFRef follow = adoptCF(CFBooleanCreate(true));
    EXPECT_FALSE(CFReadStreamSetProperty(stream, kCFStreamPropertyHTTPShouldAutoredirect, follow));
    CFReadStreamClose(stream);
    EXPECT_FALSE(CFReadStreamOpen(stream));
}

TEST(CFReadStream, ReadGivesNothingBeforeOpeningBeforeBytesAndAfterClosing)
{
    ScopedServer server;
    server.on("/a", ServerScript().stall());
    const CFRef stream = makeStream(server.url("/a"));
    UInt8 bytes[10];
    EXPECT_EQ(CFReadStreamRead(stream, bytes, 10), -1);
    EXPECT_FALSE(CFReadStreamHasBytesAvailable(stream));
    CFReadStreamOpen(stream);
    EXPECT_EQ(CFReadStreamRead(stream, bytes, 10), -1);
    CFReadStreamClose(stream);
    EXPECT_EQ(CFReadStreamRead(stream, bytes, 10), -1);
    EXPECT_FALSE(CFReadStreamHasBytesAvailable(stream));
}

TEST(CFReadStream, ReadGivesZeroAtTheEnd)
{
    ScopedServer server;
    server.on("/a", answer::ok(""));
    const CFRef stream = makeStream(server.url("/a"));
    EXPECT_EQ(pollToEnd(stream).status, kCFStreamStatusAtEnd);
    UInt8 bytes[10];
    EXPECT_EQ(CFReadStreamRead(stream, bytes, 10), 0);
}
