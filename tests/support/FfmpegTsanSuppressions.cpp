// Linked into the test programs that decode media. FFmpeg counts the references to a
// decoded picture's buffers (and hands pictures between its decoding threads) with
// atomics inside libavutil and libavcodec, which this build does not instrument: the
// thread sanitizer cannot see that the thread dropping the last reference does so after
// every other holder let go of theirs (a picture kept in the process's picture cache, or
// one a decoding thread wrote), and reports the buffer's release as a race. For the same
// reason it reports libavcodec's own threads (a decoder's pool waiting on a condition
// while the closing decoder tears the pool down after joining it, seen with HEVC) as
// racing with themselves (and libavutil's buffer pools between them): reports with a
// libavcodec or libavutil frame in them are not this code's.
#if defined(__SANITIZE_THREAD__)
#define MOX_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MOX_TEST_TSAN 1
#endif
#endif
#ifdef MOX_TEST_TSAN
extern "C" const char* __tsan_default_suppressions() {
    return "race:av_buffer_unref\nrace:av_frame_unref\nrace:libavcodec.so\nrace:libavutil.so\n";
}
#endif
