/*
 * Cuts a sequence of pictures into runs, encodes several runs at once and writes the packets in
 * frame order. The caller's thread passes in each picture with send and ends with finish; both
 * write through writeReady, so packets are written on that thread alone. The encoding threads loop
 * in encodeRuns, each taking the oldest untaken run and turning its pictures into packets. The
 * runs and counters are shared under m_mutex; m_work wakes the encoding threads and m_progress the
 * caller.
 */
#include "movie/SegmentEncoder.h"

#include "lang/LanguageTable.h"

#include <algorithm>
#include <system_error>

namespace gm::movie {

SegmentEncoder::SegmentEncoder(OpenEncoder open, CodecPtr first, int runFrames, int parallel, int queuedLimit)
    : m_open(std::move(open)), m_first(std::move(first)), m_runFrames(std::max(1, runFrames)), m_queuedLimit(std::max(1, queuedLimit))
{
    for (int i = 0; i < std::max(1, parallel); ++i) {
        try {
            m_threads.emplace_back([this] { encodeRuns(); });
        } catch (const std::system_error &) {
            break; // fewer runs at once
        }
    }
    // With no thread at all nothing would ever take a picture; the error set here makes send fail
    // at its first check instead.
    if (m_threads.empty())
        m_error = langMessage(174);
}

SegmentEncoder::~SegmentEncoder()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_work.notify_all();
    // Joined before the queues are freed, since a thread may still be adding packets to its run.
    // What a stop left unencoded or unwritten is released below.
    for (std::thread &t : m_threads)
        t.join();
    for (const std::unique_ptr<Run> &run : m_runs) {
        for (AVFrame *f : run->pictures)
            av_frame_free(&f);
        for (AVPacket *p : run->packets)
            av_packet_free(&p);
    }
}

QString SegmentEncoder::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

// The caller must not hold m_mutex: it is locked here and is not recursive. The first message is
// kept, so a later failure on another thread cannot hide it. The result is always false, so that
// callers can return it directly.
bool SegmentEncoder::fail(const QString &message)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_error.isEmpty())
            m_error = message;
        m_quit = true;
    }
    m_work.notify_all();
    m_progress.notify_all();
    return false;
}

void SegmentEncoder::encodeRuns()
{
    for (;;) {
        Run *run = nullptr;
        CodecPtr enc;
        {
            std::unique_lock lock(m_mutex);
            auto next = [this]() -> Run * {
                for (const std::unique_ptr<Run> &r : m_runs)
                    if (!r->taken)
                        return r.get();
                return nullptr;
            };
            m_work.wait(lock, [&] { return m_quit || next(); });
            if (m_quit)
                return;
            run = next();
            run->taken = true;
            // Only the run that begins the movie takes the ready-made encoder. Other runs, and
            // this one when none was given, open theirs outside the lock, so the other threads go
            // on meanwhile.
            if (run->firstFrame == 0)
                enc = std::move(m_first);
        }
        int code = 0;
        if (!enc)
            enc = m_open(&code);
        if (!enc) {
            fail(langMessage(182).arg(avError(code)));
            return;
        }
        if (!encodeRun(*run, enc.get()))
            return;
    }
}

bool SegmentEncoder::encodeRun(Run &run, AVCodecContext *enc)
{
    // Time stamps count from the run's first frame, as for a movie of its own.
    qint64 pts = 0;
    for (;;) {
        AVFrame *picture = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [&] { return m_quit || !run.pictures.empty() || run.closed; });
            if (m_quit)
                return false;
            if (run.pictures.empty())
                break; // closed, every picture encoded
            picture = run.pictures.front();
            run.pictures.pop_front();
            --m_queued;
        }
        m_progress.notify_all();
        picture->pts = pts++;
        picture->pict_type = AV_PICTURE_TYPE_NONE;
        const int r = avcodec_send_frame(enc, picture);
        av_frame_free(&picture);
        if (r < 0)
            return fail(langMessage(185).arg(avError(r)));
        if (!takePackets(enc, run))
            return false;
    }
    // A null frame tells the encoder that no more come, so that it gives out the packets it was
    // holding back.
    const int r = avcodec_send_frame(enc, nullptr);
    if (r < 0 && r != AVERROR_EOF)
        return fail(langMessage(182).arg(avError(r)));
    if (!takePackets(enc, run))
        return false;
    {
        // Set only after the last packet is queued. From here on writeReady may destroy the run,
        // so it must not be touched again.
        std::lock_guard lock(m_mutex);
        run.done = true;
    }
    m_progress.notify_all();
    return true;
}

bool SegmentEncoder::takePackets(AVCodecContext *enc, Run &run)
{
    for (;;) {
        AVPacket *packet = av_packet_alloc();
        if (!packet)
            return fail(langMessage(174));
        const int r = avcodec_receive_packet(enc, packet);
        // Both codes end the draining: EAGAIN asks for another picture, EOF follows the flush.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            av_packet_free(&packet);
            return true;
        }
        if (r < 0) {
            av_packet_free(&packet);
            return fail(langMessage(182).arg(avError(r)));
        }
        // Encoder stamps restart at 0 in each run. In a run whose firstFrame is 120, stamp 5
        // becomes 125, its place in the whole movie.
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += run.firstFrame;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += run.firstFrame;
        {
            std::lock_guard lock(m_mutex);
            run.packets.push_back(packet);
        }
        m_progress.notify_all();
    }
}

bool SegmentEncoder::send(const AVFrame *picture, const WritePacket &write)
{
    {
        std::unique_lock lock(m_mutex);
        if (!m_error.isEmpty())
            return false;
        AVFrame *copy = av_frame_clone(picture);
        if (!copy) {
            lock.unlock();
            return fail(langMessage(174));
        }
        // With 30 frames a run, pictures 0 to 29 fill the first run and picture 30 opens the next,
        // with firstFrame 30.
        if (m_runs.empty() || m_runs.back()->closed) {
            m_runs.push_back(std::make_unique<Run>());
            m_runs.back()->firstFrame = m_frames;
        }
        Run &run = *m_runs.back();
        run.pictures.push_back(copy);
        ++run.received;
        ++m_queued;
        ++m_frames;
        if (run.received == m_runFrames)
            run.closed = true;
        m_work.notify_all();
        // Room for the next picture: the encoders take them in the order of
        // their runs, so the oldest runs always make way.
        m_progress.wait(lock, [this] { return m_queued < m_queuedLimit || !m_error.isEmpty(); });
        if (!m_error.isEmpty())
            return false;
    }
    return writeReady(write, false);
}

bool SegmentEncoder::finish(const WritePacket &write)
{
    {
        // The last run is usually shorter than the others; unless it is closed here, its encoder
        // would wait for more pictures and writeReady for its end.
        std::lock_guard lock(m_mutex);
        if (!m_runs.empty())
            m_runs.back()->closed = true;
    }
    m_work.notify_all();
    return writeReady(write, true);
}

bool SegmentEncoder::writeReady(const WritePacket &write, bool wait)
{
    for (;;) {
        std::deque<AVPacket *> ready;
        {
            std::unique_lock lock(m_mutex);
            // Only the front run is watched. Packets of later runs stay in their own queues until
            // it is done, which keeps the frame order.
            if (wait)
                m_progress.wait(lock, [this] {
                    return !m_error.isEmpty() || m_runs.empty() || !m_runs.front()->packets.empty()
                           || m_runs.front()->done;
                });
            if (!m_error.isEmpty())
                return false;
            if (m_runs.empty())
                return true;
            Run &front = *m_runs.front();
            ready.swap(front.packets);
            // Read under the same lock as the swap, so no packet can slip in between, and copied
            // because pop_front destroys the run.
            const bool written = front.done; // its last packets are in `ready`
            if (written)
                m_runs.pop_front();
            if (ready.empty() && !written && !wait)
                return true;
        }
        bool ok = true;
        // Written without the lock, so the encoders run on during a slow write. After a refused
        // packet the rest are freed unwritten.
        for (AVPacket *&packet : ready) {
            ok = ok && write(packet);
            av_packet_free(&packet);
        }
        if (!ok)
            return false;
    }
}

} // namespace gm::movie
