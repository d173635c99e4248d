#pragma once
// Storage that renders fill again and again (the glyph batches, the
// placed-character list) is handed back here when it is done with and taken
// again by the next render, so that a render does not pay for faulting in
// fresh memory for each of its hundreds of thousands of entries.

#include <cstddef>
#include <mutex>
#include <vector>

namespace gm {

// Frees every idle buffer and vector kept for reuse (pictures of the image
// pool included), e.g. when renders are over for a while.
void releaseRecycledMemory();

namespace detail {
void registerRecycler(void (*release)());
}

template <typename T>
class RecycledVectors
{
public:
    // An empty vector with room for at least `capacity` entries.
    static std::vector<T> take(size_t capacity)
    {
        Store &s = store();
        {
            std::lock_guard lock(s.mutex);
            size_t best = s.idle.size();
            for (size_t i = 0; i < s.idle.size(); ++i) {
                if (s.idle[i].capacity() >= capacity
                    && (best == s.idle.size()
                        || s.idle[i].capacity() < s.idle[best].capacity()))
                    best = i;
            }
            if (best < s.idle.size()) {
                std::vector<T> v = std::move(s.idle[best]);
                s.idle.erase(s.idle.begin() + std::ptrdiff_t(best));
                return v;
            }
        }
        std::vector<T> v;
        v.reserve(capacity);
        return v;
    }

    // Keeps a large vector's storage for a later take(); small ones and
    // ones beyond the store's room are simply freed.
    static void give(std::vector<T> &&v)
    {
        const size_t bytes = v.capacity() * sizeof(T);
        if (bytes < kMinBytes || bytes > kMaxBytes)
            return;
        v.clear();
        Store &s = store();
        std::vector<T> dropped;
        std::lock_guard lock(s.mutex);
        if (s.idle.size() >= kMaxIdle) {
            dropped = std::move(s.idle.front()); // freed after the lock is let go
            s.idle.erase(s.idle.begin());
        }
        s.idle.push_back(std::move(v));
    }

    // Frees the idle vectors.
    static void release()
    {
        Store &s = store();
        std::vector<std::vector<T>> dropped;
        {
            std::lock_guard lock(s.mutex);
            dropped.swap(s.idle);
        }
    }

private:
    static constexpr size_t kMinBytes = size_t(1) << 20;
    static constexpr size_t kMaxBytes = size_t(128) << 20;
    static constexpr size_t kMaxIdle = 4;

    struct Store {
        std::mutex mutex;
        std::vector<std::vector<T>> idle;
    };
    static Store &store()
    {
        static Store *s = [] {
            detail::registerRecycler(&RecycledVectors::release);
            return new Store; // outlives every static user
        }();
        return *s;
    }
};

} // namespace gm
