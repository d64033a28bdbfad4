// Loaded into smbd for the share tests: while the gate file named by SUVELAR_RENAME_GATE exists,
// each rename the server makes waits at it (after marking GATE.reached), so that a test can stop
// the server inside a replacement, after its client has deleted the earlier file and before
// the copy is renamed.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

void waitAtGate() {
    const char* gate = std::getenv("SUVELAR_RENAME_GATE");
    if (!gate || ::access(gate, F_OK) != 0)
        return;
    const std::string reached = std::string(gate) + ".reached";
    if (const int fd = ::open(reached.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666); fd >= 0)
        ::close(fd);
    // The test stops the server meanwhile; a minute at most, should it not.
    for (int i = 0; i < 1200 && ::access(gate, F_OK) == 0; ++i)
        ::usleep(50000);
}

template <class F> F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
    waitAtGate();
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(fromDir, from, toDir, to);
}

extern "C" int rename(const char* from, const char* to) {
    waitAtGate();
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}
