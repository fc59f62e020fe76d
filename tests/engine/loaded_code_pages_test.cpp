#include "platform/loaded_code_pages.h"
#include "platform/peaking_filter.h"

#include <QString>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

// Initialised data the program changes: its pages hold what was written, not what
// the file says, and must never be given back (32 KB: whole pages of their own).
std::array<int, 8192> written = {1};

struct Shape {
    virtual ~Shape() = default;
    virtual int sides() const { return 0; }
};

struct Square : Shape {
    int sides() const override { return 4; }
};

} // namespace

TEST(LoadedCodePages, GivesBackReadOnlyPagesAndKeepsWhatTheProgramWrote)
{
    written.fill(7);
    const std::size_t before = resident_bytes();
    ASSERT_GT(before, 0u);
    EXPECT_GT(release_loaded_code_pages(), 0u);
    EXPECT_LT(resident_bytes(), before);

    for (const int v : written)
        ASSERT_EQ(v, 7) << "a writable segment went back to the file's contents";
    // Relocated pointers (virtual tables, the libraries' own tables) still lead where
    // they did, and code given back runs again from the page cache.
    const std::unique_ptr<Shape> shape = std::make_unique<Square>();
    EXPECT_EQ(shape->sides(), 4);
    EXPECT_EQ(QString::number(12345).toInt(), 12345);
    PeakingFilter filter;
    filter.set(44100, 1000, 5, 6);
    std::vector<float> frames(512, 0.5f);
    filter.process(frames.data(), frames.size() / 2);
    EXPECT_NE(frames.back(), 0.5f);

    // Giving back twice is as safe as once.
    release_loaded_code_pages();
    EXPECT_EQ(shape->sides(), 4);
}
