/*
 * Checks that a library opened at run time is opened once however many threads ask for it, that a
 * failed open is remembered, and that a missing object or function is reported. The fake openers
 * share one counter, which the first test resets before building each library.
 */
#include "core/log.h"
#include "platform/run_time_library.h"

#include <QString>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Atomic, so that openings racing on several threads would all be counted.
std::atomic<int> opens{0};

QString slow_open()
{
    ++opens;
    // Long enough for every other caller to arrive while the first one opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // No failure text means the open succeeded.
    return {};
}

QString failing_open()
{
    ++opens;
    return QStringLiteral("libnothing.so.0: cannot open shared object file");
}

} // namespace

TEST(RunTimeLibrary, OpensOnceForEveryThreadAndFailsForGoodWhenItCannot)
{
    opens = 0;
    RunTimeLibrary library("Slow", log_engine, slow_open);
    EXPECT_FALSE(library.loaded());
    std::vector<std::thread> callers;
    std::atomic<int> ready{0};
    // Each true result adds 1, so a total of 8 shows that the callers who only waited were told of
    // success too.
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&] { ready += library.load() ? 1 : 0; });
    for (std::thread& t : callers)
        t.join();
    // Each caller came back only once the library was open.
    EXPECT_EQ(ready.load(), 8);
    EXPECT_EQ(opens.load(), 1);
    EXPECT_TRUE(library.loaded());

    opens = 0;
    RunTimeLibrary missing("Missing", log_engine, failing_open);
    EXPECT_FALSE(missing.load());
    EXPECT_FALSE(missing.load());
    EXPECT_FALSE(missing.loaded());
    // A library that is not there is not looked for again at every stream.
    EXPECT_EQ(opens.load(), 1);
}

TEST(RunTimeLibrary, SaysWhyAnObjectOrAFunctionIsMissing)
{
    QString failure;
    EXPECT_EQ(RunTimeLibrary::open_object("libondari-not-installed.so.0", failure), nullptr);
    EXPECT_TRUE(failure.contains(QStringLiteral("libondari-not-installed.so.0"))) << failure.toStdString();

    failure.clear();
    void* c = RunTimeLibrary::open_object("libc.so.6", failure);
    ASSERT_NE(c, nullptr) << failure.toStdString();
    EXPECT_TRUE(failure.isEmpty());
    decltype(&std::strlen) length = nullptr;
    ASSERT_TRUE(RunTimeLibrary::find(c, "strlen", length));
    EXPECT_EQ(length("radio"), 5u);
    // Starts out non-null, so the last check proves that a failed lookup clears the pointer.
    decltype(&std::strlen) none = &std::strlen;
    EXPECT_FALSE(RunTimeLibrary::find(c, "ondari_no_such_function", none));
    EXPECT_EQ(none, nullptr);
}
