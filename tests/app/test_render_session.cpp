// The render session hands the memory renders keep for reuse back to the
// system once renders have stopped for a while, and not while one runs.

#include "app/host/RenderSession.h"
#include "render/toolkit/ImagePool.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace gm;
using namespace gm::app;

TEST(RenderSessionTest, KeptMemoryIsReleasedAfterAnIdlePause)
{
    releasePooledImages();
    RenderSession session;
    session.setIdleReleaseDelay(900);
    QSignalSpy finished(&session, &RenderSession::finished);
    auto job = [] {
        RenderJob j;
        // A render lets go of a large working picture: the pool keeps it.
        j.work = [](const ProgressFn &) {
            QImage work = pooledImage(1200, 1000, QImage::Format_ARGB32);
        };
        return j;
    };
    ASSERT_TRUE(session.start(job()));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_GT(pooledBytes(), 0u);

    // A new render within the pause starts the pause again: 1200 ms after
    // the first render the memory is still kept.
    QTest::qWait(600);
    ASSERT_TRUE(session.start(job()));
    ASSERT_TRUE(finished.wait(5000));
    QTest::qWait(600);
    EXPECT_GT(pooledBytes(), 0u);

    EXPECT_TRUE(QTest::qWaitFor([] { return pooledBytes() == 0; }, 3000));
}
