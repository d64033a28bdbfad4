// Preloaded into the program under measurement (LD_PRELOAD); the program itself is the
// shipping binary, unchanged.
//
// "First paint" is taken as the first frame a window pushes to the X server: Qt's xcb
// backing store hands every painted frame over with xcb_shm_put_image (or xcb_put_image
// through libxcb-image when shared memory is missing), and only after the window was mapped
// and exposed. Polling from outside (xdotool, a screenshot) would add its own latency and
// could not tell a mapped blank window from a painted one.
//
// At that first frame the probe notes the time (CLOCK_MONOTONIC, the clock the bench started
// the process by) and the memory figures, and writes one line to the descriptor named by
// SUVELAR_PROBE_FD:
//     paint <drawable> <ns> <width> <height> <VmHWM kB> <private kB> <private dirty kB>
// Everything here is async-signal-safe plain C: no allocation, no stdio, nothing that could
// add to the figures it reads. With SUVELAR_PROBE_EXIT set the process ends right after that
// frame, for profiling start-up alone (perf stat -r 20 env LD_PRELOAD=... suvelar).
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

int reportFd = -1;
bool reported = false;
bool exitAtFrame = false;
void (*listener)(uint32_t, int64_t) = nullptr;

int64_t nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

__attribute__((constructor)) void setUp() {
    if (const char* fd = getenv("SUVELAR_PROBE_FD")) {
        reportFd = atoi(fd);
        // Children of the program (none today) must not inherit the probe.
        unsetenv("SUVELAR_PROBE_FD");
        unsetenv("LD_PRELOAD");
    }
    exitAtFrame = getenv("SUVELAR_PROBE_EXIT") != nullptr;
}

// Sums the kB values of every line that starts with one of the keys.
long sumFields(const char* path, const char* const* keys, int keyCount) {
    static char buffer[8192];
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t length = 0, got;
    while (length < ssize_t(sizeof buffer) - 1 &&
           (got = read(fd, buffer + length, sizeof buffer - 1 - size_t(length))) > 0)
        length += got;
    close(fd);
    buffer[length] = '\0';
    long total = 0;
    for (char* line = buffer; line && *line;) {
        for (int i = 0; i < keyCount; ++i) {
            const size_t n = strlen(keys[i]);
            if (strncmp(line, keys[i], n) == 0)
                total += strtol(line + n, nullptr, 10);
        }
        line = strchr(line, '\n');
        if (line)
            ++line;
    }
    return total;
}

char* appendNumber(char* out, long long value) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    const auto magnitude = static_cast<unsigned long long>(value);
    unsigned long long v = negative ? 0ULL - magnitude : magnitude;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    *out++ = ' ';
    if (negative)
        *out++ = '-';
    while (n)
        *out++ = digits[--n];
    return out;
}

void writeAll(const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = write(reportFd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void onFrame(uint32_t drawable, unsigned width, unsigned height) {
    const int64_t at = nowNs();
    if (exitAtFrame)
        _exit(0);
    if (listener)
        listener(drawable, at);
    if (reported || reportFd < 0)
        return;
    reported = true;
    static const char* const hwm[] = {"VmHWM:"};
    static const char* const priv[] = {"Private_Clean:", "Private_Dirty:"};
    static const char* const dirty[] = {"Private_Dirty:"};
    char line[200] = "paint";
    char* out = line + 5;
    out = appendNumber(out, drawable);
    out = appendNumber(out, at);
    out = appendNumber(out, width);
    out = appendNumber(out, height);
    out = appendNumber(out, sumFields("/proc/self/status", hwm, 1));
    out = appendNumber(out, sumFields("/proc/self/smaps_rollup", priv, 2));
    out = appendNumber(out, sumFields("/proc/self/smaps_rollup", dirty, 1));
    *out++ = '\n';
    writeAll(line, size_t(out - line));
}

// Qt loads its xcb platform plugin, and libxcb-shm with it, into a local scope, where
// RTLD_NEXT does not look: ask the library itself.
void* realFunction(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        handle = dlopen(library, RTLD_NOW);
    void* f = handle ? dlsym(handle, name) : nullptr;
    if (!f)
        abort(); // better a loud end than a frame that is never drawn
    return f;
}

} // namespace

extern "C" {

// For the driver preloaded beside the probe.
__attribute__((visibility("default"))) void suvelar_probe_listen(void (*f)(uint32_t, int64_t)) {
    listener = f;
}
__attribute__((visibility("default"))) void suvelar_probe_report(const char* text) {
    if (reportFd >= 0)
        writeAll(text, strlen(text));
}

// The shared-memory path, which Qt takes whenever the server offers MIT-SHM.
__attribute__((visibility("default"))) xcb_void_cookie_t
xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                  uint16_t total_width, uint16_t total_height, uint16_t src_x, uint16_t src_y,
                  uint16_t src_width, uint16_t src_height, int16_t dst_x, int16_t dst_y,
                  uint8_t depth, uint8_t format, uint8_t send_event, uint32_t shmseg,
                  uint32_t offset) {
    using Real = decltype(&xcb_shm_put_image);
    static Real real = reinterpret_cast<Real>(realFunction("libxcb-shm.so.0", "xcb_shm_put_image"));
    onFrame(drawable, src_width, src_height);
    return real(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height,
                dst_x, dst_y, depth, format, send_event, shmseg, offset);
}

// The plain path (no MIT-SHM).
__attribute__((visibility("default"))) xcb_void_cookie_t
xcb_put_image(xcb_connection_t* c, uint8_t format, xcb_drawable_t drawable, xcb_gcontext_t gc,
              uint16_t width, uint16_t height, int16_t dst_x, int16_t dst_y, uint8_t left_pad,
              uint8_t depth, uint32_t data_len, const uint8_t* data) {
    using Real = decltype(&xcb_put_image);
    static Real real = reinterpret_cast<Real>(realFunction("libxcb.so.1", "xcb_put_image"));
    onFrame(drawable, width, height);
    return real(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len,
                data);
}

} // extern "C"
