#include "render/toolkit/ImagePool.h"

#include "core/PictureMemory.h"
#include "render/toolkit/Recycle.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace gm {

namespace {

// Pictures below this size are cheap to make fresh.
constexpr size_t kMinPooledBytes = size_t(4) << 20;
// Idle buffers kept at most, and their bytes at most: enough for the
// result, the sample and the blend mask of one large render.
constexpr size_t kMaxIdleBuffers = 3;
constexpr size_t kMaxIdleBytes = size_t(768) << 20;
constexpr size_t kAlign = size_t(2) << 20; // huge-page size

struct Buffer {
    void *data = nullptr;
    size_t bytes = 0;
};

struct Pool {
    std::mutex mutex;
    std::vector<Buffer> idle; // oldest first
    size_t idleBytes = 0;
};

Pool &pool()
{
    static Pool *p = new Pool; // outlives every picture, even static ones
    return *p;
}

void *allocate(size_t bytes)
{
    void *data = std::aligned_alloc(kAlign, bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (data)
        madvise(data, bytes, MADV_HUGEPAGE);
#endif
    return data;
}

// Takes an idle buffer of exactly `bytes`, or allocates one. Idle buffers
// of other sizes are freed first then: the renders have moved on to another
// size, and memory is better spent on the new one.
void *take(size_t bytes)
{
    Pool &p = pool();
    std::vector<Buffer> drop;
    {
        std::lock_guard lock(p.mutex);
        for (auto it = p.idle.end(); it != p.idle.begin();) {
            --it;
            if (it->bytes == bytes) {
                void *data = it->data;
                p.idleBytes -= bytes;
                p.idle.erase(it);
                return data;
            }
        }
        drop.swap(p.idle);
        p.idleBytes = 0;
    }
    for (const Buffer &b : drop)
        std::free(b.data);
    return allocate(bytes);
}

void giveBack(void *info)
{
    auto *buffer = static_cast<Buffer *>(info);
    Pool &p = pool();
    std::vector<Buffer> drop;
    {
        std::lock_guard lock(p.mutex);
        p.idle.push_back(*buffer);
        p.idleBytes += buffer->bytes;
        while (!p.idle.empty()
               && (p.idle.size() > kMaxIdleBuffers || p.idleBytes > kMaxIdleBytes)) {
            drop.push_back(p.idle.front());
            p.idleBytes -= p.idle.front().bytes;
            p.idle.erase(p.idle.begin());
        }
    }
    delete buffer;
    for (const Buffer &b : drop)
        std::free(b.data);
}

} // namespace

QImage pooledImage(int width, int height, QImage::Format format)
{
    if (!pictureFits(QSize(width, height), PictureKind::Resampled))
        return QImage();
    const QPixelFormat pf = QImage::toPixelFormat(format);
    const size_t bytesPerLine = size_t(width) * 4;
    const size_t bytes = bytesPerLine * size_t(height);
    if (pf.bitsPerPixel() != 32 || bytes < kMinPooledBytes
        || bytesPerLine > size_t(std::numeric_limits<int>::max()))
        return QImage(width, height, format);
    const size_t rounded = (bytes + kAlign - 1) / kAlign * kAlign;
    void *data = take(rounded);
    if (!data)
        return QImage();
    auto *info = new Buffer{data, rounded};
    QImage image(static_cast<uchar *>(data), width, height, qsizetype(bytesPerLine), format,
                 giveBack, info);
    if (image.isNull()) {
        giveBack(info);
        return QImage();
    }
    return image;
}

void releasePooledImages()
{
    Pool &p = pool();
    std::vector<Buffer> drop;
    {
        std::lock_guard lock(p.mutex);
        drop.swap(p.idle);
        p.idleBytes = 0;
    }
    for (const Buffer &b : drop)
        std::free(b.data);
}

namespace detail {

namespace {
struct Recyclers {
    std::mutex mutex;
    std::vector<void (*)()> release;
};
Recyclers &recyclers()
{
    static Recyclers *r = new Recyclers;
    return *r;
}
} // namespace

void registerRecycler(void (*release)())
{
    Recyclers &r = recyclers();
    std::lock_guard lock(r.mutex);
    r.release.push_back(release);
}

} // namespace detail

void releaseRecycledMemory()
{
    releasePooledImages();
    std::vector<void (*)()> release;
    {
        detail::Recyclers &r = detail::recyclers();
        std::lock_guard lock(r.mutex);
        release = r.release;
    }
    for (auto fn : release)
        fn();
}

size_t pooledBytes()
{
    Pool &p = pool();
    std::lock_guard lock(p.mutex);
    return p.idleBytes;
}

} // namespace gm
