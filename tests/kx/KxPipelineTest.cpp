// The pipeline base that every pipeline builds on: the buffer settings it keeps, and a pipeline
// with no source of frames, which never starts and hands out nothing.
#include "kx/KxPipeline.h"

#include <gtest/gtest.h>

namespace {

class SourcelessPipeline : public KxPipeline { };

TEST(KxPipeline, KeepsValidBufferSettingsAndRefusesOthers)
{
    SourcelessPipeline pipeline;
    EXPECT_EQ(pipeline.GetBufferSize(), 0u);
    EXPECT_EQ(pipeline.GetBufferCount(), 8u);

    struct Case {
        std::uint32_t size, count;
        bool sizeTaken, countTaken;
    } cases[] = {
        {640 * 480 * 2, 4, true, true},
        {0, 0, false, false},
        {1, 1, true, true},
        {1000, 1024, true, true},
        {1000, 1025, true, false},
    };
    std::uint32_t size = 0, count = 8;
    for (const Case& c : cases) {
        const KxResult sized = pipeline.SetBufferSize(c.size);
        const KxResult counted = pipeline.SetBufferCount(c.count);
        EXPECT_EQ(sized.IsOK(), c.sizeTaken) << c.size;
        EXPECT_EQ(counted.IsOK(), c.countTaken) << c.count;
        if (!c.sizeTaken) {
            EXPECT_EQ(sized.GetCode(), KxResult::OutOfRange);
        }
        if (!c.countTaken) {
            EXPECT_EQ(counted.GetCode(), KxResult::OutOfRange);
        }
        size = c.sizeTaken ? c.size : size;
        count = c.countTaken ? c.count : count;
        EXPECT_EQ(pipeline.GetBufferSize(), size);
        EXPECT_EQ(pipeline.GetBufferCount(), count);
    }
}

TEST(KxPipeline, WithoutASourceNothingStartsAndNothingIsHandedOut)
{
    SourcelessPipeline pipeline;
    ASSERT_TRUE(pipeline.SetBufferSize(1024).IsOK());
    EXPECT_TRUE(pipeline.Start().IsFailure());
    EXPECT_FALSE(pipeline.IsStarted());
    EXPECT_TRUE(pipeline.Stop().IsOK());
    EXPECT_TRUE(pipeline.Reset().IsFailure());

    KxBuffer stray;
    KxBuffer* buffer = &stray;
    KxResult operation;
    EXPECT_TRUE(pipeline.RetrieveNextBuffer(&buffer, 10, &operation).IsFailure());
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(pipeline.ReleaseBuffer(&stray).GetCode(), KxResult::NotFound);
}

} // namespace
