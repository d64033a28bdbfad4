// Measures the quiz against its floors and prints one table:
//   start-up     the shipping `suvelar` against the least Qt window of the same size that
//                shows what its first frame shows (a menu bar and a label: bare_window.cpp),
//                from process start to the first frame (see paint_probe.cpp), in pairs of
//                runs, quiz then floor and floor then quiz by turns, judged by the median of
//                the pairs' ratios; and the instructions to that frame counted by callgrind,
//                which the rest of the machine's load does not move;
//   memory       peak RSS and private memory at that first frame, and after a pass through
//                all nine pages (quiz_driver.cpp), against the bare window's;
//   decoding     the 18 pictures through jpeg::Decode at their box size, against
//                `djpeg -scale 1/2` on the same files less djpeg's own start-up;
//   page turns   an option click until the next page's frame is in the X server, against a
//                repaint of the unchanged page.
// It starts its own Xvfb and ends it, and nothing else that it did not start.
#include "Jpeg.h"
#include "QuestionBank.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <jpeglib.h>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Options {
    std::string suvelar, bare, probe, driver, pictures, logDir;
    int runs = 21;  // start-up runs of each program
    int passes = 5; // full passes through the test
    int decodeReps = 15;
    bool startupOnly = false; // for comparing builds quickly
};

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

pid_t xvfbPid = -1; // ended on every way out, a failed measurement too

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "bench: %s\n", why.c_str());
    if (xvfbPid > 0) {
        kill(xvfbPid, SIGTERM);
        waitpid(xvfbPid, nullptr, 0);
    }
    std::exit(1);
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The q-quantile (0..1), interpolated between the neighbouring samples.
double quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const size_t below = size_t(at);
    const size_t above = std::min(below + 1, v.size() - 1);
    return v[below] + (v[above] - v[below]) * (at - double(below));
}

double min(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double max(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        const size_t j = s.find(' ', i);
        out.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    return out;
}

// A child process with an optional report pipe; output goes to a log file.
struct Child {
    pid_t pid = -1;
    int reportFd = -1;
    int64_t startedNs = 0;
    std::string pending;

    // Reads whole lines until `stop` accepts one or the time runs out.
    std::vector<std::string> readUntil(const std::function<bool(const std::string&)>& stop,
                                       int timeoutMs) {
        std::vector<std::string> lines;
        const int64_t end = nowNs() + int64_t(timeoutMs) * 1000000;
        for (;;) {
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                lines.push_back(pending.substr(0, nl));
                pending.erase(0, nl + 1);
                if (stop(lines.back()))
                    return lines;
            }
            const int64_t left = (end - nowNs()) / 1000000;
            if (left <= 0)
                return lines;
            pollfd p{reportFd, POLLIN, 0};
            if (poll(&p, 1, int(left)) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(reportFd, buffer, sizeof buffer);
            if (got <= 0)
                return lines; // the child is gone
            pending.append(buffer, size_t(got));
        }
    }

    void kill() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (reportFd >= 0)
            close(reportFd);
        reportFd = -1;
    }
};

Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            const std::string& log, bool withReport) {
    Child child;
    int pipeFds[2] = {-1, -1};
    if (withReport && pipe2(pipeFds, O_CLOEXEC) != 0)
        die("pipe");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& e : extraEnv)
        env.push_back(e);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (withReport) {
        // The write end reaches the child as descriptor 3 whatever its number here.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
        env.push_back("SUVELAR_PROBE_FD=3");
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    child.startedNs = nowNs();
    const int rc = posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        die("cannot start " + argv[0] + " (output to " + log + "): " + std::strerror(rc));
    if (withReport) {
        close(pipeFds[1]);
        child.reportFd = pipeFds[0];
    }
    return child;
}

// ---- Xvfb --------------------------------------------------------------------------------

struct Display {
    pid_t pid = -1;
    ~Display() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            xvfbPid = -1;
        }
    }
};

void startXvfb(Display& display, const std::string& log) {
    int fds[2];
    if (pipe(fds) != 0)
        die("pipe");
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> argv = {"Xvfb",         "-displayfd", fd,    "-screen", "0",
                                     "1280x1024x24", "-nolisten",  "tcp", "-noreset"};
    Child x = spawn(argv, {}, log, false);
    close(fds[1]);
    display.pid = x.pid;
    xvfbPid = x.pid;
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty())
        die("Xvfb did not start (see " + log + ")");
    setenv("DISPLAY", (":" + number).c_str(), 1);
}

QByteArray readFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        die("cannot read " + path);
    return f.readAll();
}

// ---- Start-up and memory at the first frame -----------------------------------------------

struct FirstFrame {
    double ms = 0;
    int width = 0, height = 0;
    long hwmKb = 0, privateKb = 0, dirtyKb = 0;
};

std::vector<std::string> commonEnv(const Options& o) {
    return {"QT_QPA_PLATFORM=xcb",
            "DBUS_SESSION_BUS_ADDRESS=disabled:", "XDG_RUNTIME_DIR=" + o.logDir + "/runtime"};
}

FirstFrame firstFrame(const Options& o, const std::vector<std::string>& argv) {
    std::vector<std::string> env = commonEnv(o);
    env.push_back("LD_PRELOAD=" + o.probe);
    Child child = spawn(argv, env, o.logDir + "/startup.log", true);
    const auto lines =
        child.readUntil([](const std::string& l) { return l.rfind("paint ", 0) == 0; }, 20000);
    child.kill();
    if (lines.empty() || lines.back().rfind("paint ", 0) != 0)
        die(argv[0] + " showed no frame in 20 s (see " + o.logDir + "/startup.log)");
    const auto f = split(lines.back());
    FirstFrame r;
    r.ms = double(std::stoll(f[2]) - child.startedNs) / 1e6;
    r.width = std::stoi(f[3]);
    r.height = std::stoi(f[4]);
    r.hwmKb = std::stol(f[5]);
    r.privateKb = std::stol(f[6]);
    r.dirtyKb = std::stol(f[7]);
    return r;
}

// ---- Instructions to the first frame ------------------------------------------------------

bool haveValgrind() {
    return system("valgrind --version >/dev/null 2>&1") == 0;
}

// Instructions that the process runs (every thread, the dynamic loader included) from its
// start to its first frame, when the probe ends it.
double instructions(const Options& o, const std::vector<std::string>& argv, int run) {
    std::vector<std::string> env = commonEnv(o);
    env.push_back("LD_PRELOAD=" + o.probe);
    env.push_back("SUVELAR_PROBE_EXIT=1");
    const std::string out = o.logDir + "/callgrind." + std::to_string(run);
    std::vector<std::string> command = {"valgrind", "--tool=callgrind",
                                        "--callgrind-out-file=" + out};
    command.insert(command.end(), argv.begin(), argv.end());
    Child child = spawn(command, env, o.logDir + "/callgrind.log", false);
    int status = 0;
    waitpid(child.pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die(argv[0] + " under callgrind failed (see " + o.logDir + "/callgrind.log)");
    for (const QByteArray& line : readFile(out).split('\n'))
        if (line.startsWith("summary:") || line.startsWith("totals:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toDouble();
    die("no instruction total in " + out);
}

// ---- A pass through the test ---------------------------------------------------------------

struct Pass {
    double open = 0, floor = 0, finish = 0;
    std::map<int, double> turns; // page -> ms to the next page's frame
    std::vector<double> clicks;  // answers that stay on their page
    long hwmKb = 0, privateKb = 0, dirtyKb = 0;
};

Pass pass(const Options& o) {
    std::vector<std::string> env = commonEnv(o);
    env.push_back("LD_PRELOAD=" + o.probe + " " + o.driver);
    Child child = spawn({o.suvelar}, env, o.logDir + "/pass.log", true);
    const auto lines = child.readUntil(
        [](const std::string& l) { return l == "done" || l.rfind("error", 0) == 0; }, 120000);
    child.kill();
    Pass p;
    bool done = false;
    for (const std::string& line : lines) {
        const auto f = split(line);
        if (f[0] == "error")
            die("pass: " + line);
        if (f[0] == "open")
            p.open = std::stod(f[1]);
        else if (f[0] == "floor")
            p.floor = std::stod(f[1]);
        else if (f[0] == "finish")
            p.finish = std::stod(f[1]);
        else if (f[0] == "turn")
            p.turns[std::stoi(f[1])] = std::stod(f[2]);
        else if (f[0] == "click")
            p.clicks.push_back(std::stod(f[2]));
        else if (f[0] == "pass") {
            p.hwmKb = std::stol(f[1]);
            p.privateKb = std::stol(f[2]);
            p.dirtyKb = std::stol(f[3]);
        } else if (f[0] == "done")
            done = true;
    }
    if (!done)
        die("the pass did not finish (see " + o.logDir + "/pass.log)");
    if (p.turns.size() != size_t(kPageCount - 1))
        die("the pass saw " + std::to_string(p.turns.size()) + " page turns, not 8");
    return p;
}

// ---- Decoding -----------------------------------------------------------------------------

// A 8 x 8 grey JPEG: djpeg's start-up and exit with next to no decoding.
void writeTinyJpeg(const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        die("cannot write " + path);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    JSAMPLE row[8] = {128, 128, 128, 128, 128, 128, 128, 128};
    JSAMPROW rows[1] = {row};
    while (info.next_scanline < info.image_height)
        jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
}

double djpegMs(const Options& o, const std::string& file, const std::string& output) {
    Child child = spawn({"djpeg", "-scale", "1/2", "-outfile", output, file}, {},
                        o.logDir + "/djpeg.log", false);
    int status = 0;
    waitpid(child.pid, &status, 0);
    const int64_t end = nowNs();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die("djpeg failed on " + file);
    return double(end - child.startedNs) / 1e6;
}

struct Decoding {
    double ours = 0;  // jpeg::Decode, the whole picture at the scale that covers the box
    double shown = 0; // jpeg::DecodeToBox, decoded and stretched to the box: what paints
    double djpeg = 0, djpegStart = 0;
    double djpegLoop = 0; // djpeg's decoding loop run here, its output dropped
    bool samePixels = false;
};

// What djpeg does with a picture, less writing it out: the same library calls and settings
// (-scale 1/2, its defaults: RGB out, the accurate integer DCT), scanlines into a buffer of
// the height the decoder asks for. It takes djpeg's process, its file reading and its 4 KiB
// writes of the PPM out of the comparison.
bool djpegLoop(const QByteArray& bytes) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 2;
    jpeg_start_decompress(&info);
    JSAMPARRAY buffer = (*info.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
        info.output_width * JDIMENSION(info.output_components), JDIMENSION(info.rec_outbuf_height));
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, buffer, JDIMENSION(info.rec_outbuf_height));
    jpeg_finish_decompress(&info);
    const bool ok = info.output_scanline == info.output_height;
    jpeg_destroy_decompress(&info);
    return ok;
}

// djpeg writes binary PPM: "P6\n<w> <h>\n255\n" then RGB rows.
bool samePixels(const QImage& ours, const QByteArray& ppm) {
    int w = 0, h = 0, maxval = 0, consumed = 0;
    if (std::sscanf(ppm.constData(), "P6 %d %d %d%n", &w, &h, &maxval, &consumed) != 3)
        return false;
    const char* pixels = ppm.constData() + consumed + 1;
    if (w != ours.width() || h != ours.height() || ppm.size() < consumed + 1 + qsizetype(w) * h * 3)
        return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = ours.pixel(x, y);
            const auto* p = reinterpret_cast<const uchar*>(pixels + (qsizetype(y) * w + x) * 3);
            if (qRed(c) != p[0] || qGreen(c) != p[1] || qBlue(c) != p[2])
                return false;
        }
    return true;
}

Decoding decoding(const Options& o) {
    std::vector<std::string> files;
    std::vector<QByteArray> data;
    for (int k = 1; k <= kQuestionCount; ++k) {
        files.push_back(o.pictures + "/Image" + std::to_string(k) + ".jpg");
        data.push_back(readFile(files.back()));
    }
    Decoding d;
    // Rounds over all 18 pictures, the three decoders taking turns round by round so that
    // a change in what else the machine does falls on all three; medians of the rounds. The
    // first round only warms caches, as djpeg's first run does below.
    auto box = [](int k) { return QSize(641, QuestionAt(k).imageHeight); };
    const std::vector<std::function<bool(int k, const QByteArray&)>> decoders = {
        [&](int k, const QByteArray& bytes) {
            return !jpeg::Decode(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(),
                                 box(k))
                        .isNull();
        },
        [&](int k, const QByteArray& bytes) {
            return !jpeg::DecodeToBox(reinterpret_cast<const uchar*>(bytes.constData()),
                                      bytes.size(), box(k))
                        .isNull();
        },
        [](int, const QByteArray& bytes) { return djpegLoop(bytes); },
    };
    std::vector<std::vector<double>> rounds(decoders.size());
    for (int rep = 0; rep < o.decodeReps + 1; ++rep)
        for (size_t i = 0; i < decoders.size(); ++i) {
            const int64_t start = nowNs();
            for (int k = 1; k <= kQuestionCount; ++k)
                if (!decoders[i](k, data[size_t(k - 1)]))
                    die("decoding failed on picture " + std::to_string(k));
            if (rep > 0)
                rounds[i].push_back(double(nowNs() - start) / 1e6);
        }
    d.ours = median(rounds[0]);
    d.shown = median(rounds[1]);
    d.djpegLoop = median(rounds[2]);

    const std::string tiny = o.logDir + "/tiny.jpg";
    writeTinyJpeg(tiny);
    std::vector<double> tinyTimes;
    std::vector<std::vector<double>> fileTimes(files.size());
    djpegMs(o, files[0], "/dev/null");
    for (int rep = 0; rep < o.decodeReps; ++rep)
        for (size_t i = 0; i < files.size(); ++i) {
            tinyTimes.push_back(djpegMs(o, tiny, "/dev/null"));
            fileTimes[i].push_back(djpegMs(o, files[i], "/dev/null"));
        }
    d.djpegStart = median(tinyTimes);
    for (const auto& times : fileTimes)
        d.djpeg += median(times) - d.djpegStart;

    // Both decoders do the same work: their pixels agree exactly.
    const std::string ppm = o.logDir + "/Image2.ppm";
    djpegMs(o, files[1], ppm);
    d.samePixels = samePixels(jpeg::Decode(reinterpret_cast<const uchar*>(data[1].constData()),
                                           data[1].size(), QSize(641, QuestionAt(2).imageHeight)),
                              readFile(ppm));
    return d;
}

// ---- The table ----------------------------------------------------------------------------

struct Row {
    std::string figure, ours, floor, ratio, target;
    bool met;
    std::string unjudged = {}; // why the target does not apply this time
};

std::string fixed(double v, int decimals = 1) {
    char s[32];
    std::snprintf(s, sizeof s, "%.*f", decimals, v);
    return s;
}

void printTable(const std::vector<Row>& rows) {
    const char* head[] = {"figure", "ours", "floor", "ratio", "target", ""};
    size_t w[5] = {0, 0, 0, 0, 0};
    auto widthOf = [](const std::string& s) { // columns count characters, not UTF-8 bytes
        size_t n = 0;
        for (unsigned char c : s)
            n += (c & 0xC0) != 0x80;
        return n;
    };
    for (int i = 0; i < 5; ++i)
        w[i] = std::strlen(head[i]);
    for (const Row& r : rows) {
        const std::string* cells[] = {&r.figure, &r.ours, &r.floor, &r.ratio, &r.target};
        for (int i = 0; i < 5; ++i)
            w[i] = std::max(w[i], widthOf(*cells[i]));
    }
    auto line = [&](const std::string* const* cells, const char* last) {
        std::string text;
        for (int i = 0; i < 5; ++i)
            text += *cells[i] + std::string(w[i] - widthOf(*cells[i]) + 2, ' ');
        text += last;
        text.erase(text.find_last_not_of(' ') + 1);
        std::printf("%s\n", text.c_str());
    };
    const std::string titles[] = {head[0], head[1], head[2], head[3], head[4]};
    const std::string* titleCells[] = {&titles[0], &titles[1], &titles[2], &titles[3], &titles[4]};
    line(titleCells, "");
    for (const Row& r : rows) {
        const std::string* cells[] = {&r.figure, &r.ours, &r.floor, &r.ratio, &r.target};
        line(cells, !r.unjudged.empty() ? r.unjudged.c_str() : r.met ? "met" : "MISSED");
    }
}

// A start-up floor with its runs and the ratio of each pair: the quiz's run over the floor's
// run beside it.
struct Floor {
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> ms = {}, ours = {}, ratios = {};

    void add(double oursMs, double floorMs) {
        ours.push_back(oursMs);
        ms.push_back(floorMs);
        ratios.push_back(oursMs / floorMs);
    }
    double ratio() const { return median(ratios); }
    // The median with the middle half of the pairs' ratios (their quartiles) beside it.
    std::string ratioText() const {
        return fixed(ratio(), 2) + "x [" + fixed(quantile(ratios, 0.25), 2) + "-" +
               fixed(quantile(ratios, 0.75), 2) + "]";
    }
};

Options parse(int argc, char* argv[]) {
    Options o;
    std::map<std::string, std::string*> paths = {
        {"--suvelar", &o.suvelar}, {"--bare", &o.bare},         {"--probe", &o.probe},
        {"--driver", &o.driver},   {"--pictures", &o.pictures}, {"--logs", &o.logDir}};
    std::map<std::string, int*> counts = {
        {"--runs", &o.runs}, {"--passes", &o.passes}, {"--decode-reps", &o.decodeReps}};
    for (int i = 1; i < argc; i += 2) {
        if (argv[i] == std::string("--startup-only")) {
            o.startupOnly = true;
            --i;
            continue;
        }
        if (i + 1 >= argc)
            die(std::string("missing value of ") + argv[i]);
        if (paths.count(argv[i]))
            *paths[argv[i]] = argv[i + 1];
        else if (counts.count(argv[i]))
            *counts[argv[i]] = std::atoi(argv[i + 1]);
        else
            die(std::string("unknown option ") + argv[i]);
    }
    for (const auto& [name, value] : paths)
        if (value->empty())
            die(name + " is required");
    if (o.runs < 15)
        die("--runs must be at least 15");
    if (o.passes < 1 || o.decodeReps < 1)
        die("--passes and --decode-reps must be at least 1");
    return o;
}

} // namespace

// The 1-minute load average and the number of processors: timings mean little on a busy
// machine, so the table says how busy it was.
std::string machineLoad() {
    QFile f(QStringLiteral("/proc/loadavg"));
    const QByteArray text = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?");
    return text.split(' ').value(0).toStdString() + " on " +
           std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " processors";
}

double loadAverage(const std::string& load) {
    return std::atof(load.c_str());
}

int main(int argc, char* argv[]) {
    const Options o = parse(argc, argv);
    const std::string loadBefore = machineLoad();
    mkdir(o.logDir.c_str(), 0755);
    const std::string runtime = o.logDir + "/runtime";
    mkdir(runtime.c_str(), 0700);
    std::signal(SIGPIPE, SIG_IGN);

    Display display;
    startXvfb(display, o.logDir + "/xvfb.log");
    std::fprintf(stderr, "bench: Xvfb on %s\n", std::getenv("DISPLAY"));

    // The bare window takes the size of the quiz's first frame; warm-up runs of both fill
    // the page cache and the font cache before anything counts.
    const FirstFrame probe = firstFrame(o, {o.suvelar});
    const std::vector<std::string> bareArgv = {o.bare, std::to_string(probe.width),
                                               std::to_string(probe.height)};
    const FirstFrame bareProbe = firstFrame(o, bareArgv);
    if (bareProbe.width != probe.width || bareProbe.height != probe.height)
        die("the bare window's frame is " + std::to_string(bareProbe.width) + "x" +
            std::to_string(bareProbe.height) + ", the quiz's " + std::to_string(probe.width) + "x" +
            std::to_string(probe.height));
    std::vector<std::string> textArgv = bareArgv, menuArgv = bareArgv;
    textArgv.push_back("--text");
    menuArgv.push_back("--menu");
    firstFrame(o, {o.suvelar});
    firstFrame(o, textArgv);

    // Start-up in pairs: the quiz and one floor one after the other, which goes first
    // alternating from pair to pair, and the ratio taken within each pair. The machine's
    // load drifts over a run; within a pair it hardly moves, so the median of the pairs'
    // ratios holds where the ratio of two medians swings. With --startup-only, --bare names
    // a second build of the quiz, the one floor.
    std::vector<Floor> floors;
    if (o.startupOnly)
        floors = {{"other", {o.bare}}};
    else
        floors = {{"text", textArgv}, {"menu", menuArgv}, {"bare", bareArgv}};
    std::fprintf(stderr, "bench: start-up, %d pairs against each of %zu floors\n", o.runs,
                 floors.size());
    std::vector<double> oursMs, oursHwm, bareHwm, oursPriv, barePriv, oursDirty, bareDirty;
    int pairNo = 0;
    for (int i = 0; i < o.runs; ++i) {
        for (Floor& floor : floors) {
            FirstFrame ours, theirs;
            if (pairNo++ % 2 == 0) {
                ours = firstFrame(o, {o.suvelar});
                theirs = firstFrame(o, floor.argv);
            } else {
                theirs = firstFrame(o, floor.argv);
                ours = firstFrame(o, {o.suvelar});
            }
            floor.add(ours.ms, theirs.ms);
            oursMs.push_back(ours.ms);
            oursHwm.push_back(double(ours.hwmKb) / 1024);
            oursPriv.push_back(double(ours.privateKb) / 1024);
            oursDirty.push_back(double(ours.dirtyKb) / 1024);
            if (floor.name == "bare") {
                bareHwm.push_back(double(theirs.hwmKb) / 1024);
                barePriv.push_back(double(theirs.privateKb) / 1024);
                bareDirty.push_back(double(theirs.dirtyKb) / 1024);
            }
        }
    }

    if (o.startupOnly) {
        const Floor& other = floors.front();
        std::printf("start-up to first frame, ms: %s median %.1f, %s median %.1f; "
                    "paired ratio %s over %d pairs\n",
                    o.suvelar.c_str(), median(other.ours), o.bare.c_str(), median(other.ms),
                    other.ratioText().c_str(), o.runs);
        return 0;
    }

    // Three counts of each, alternating: they differ by a few tenths of a percent.
    std::vector<double> oursIr, floorIr, bareIr;
    const bool counting = haveValgrind();
    if (counting) {
        std::fprintf(stderr, "bench: instructions to the first frame (callgrind)\n");
        for (int i = 0; i < 3; ++i) {
            oursIr.push_back(instructions(o, {o.suvelar}, 3 * i) / 1e6);
            floorIr.push_back(instructions(o, textArgv, 3 * i + 1) / 1e6);
            bareIr.push_back(instructions(o, bareArgv, 3 * i + 2) / 1e6);
        }
    }

    std::fprintf(stderr, "bench: %d passes through the test\n", o.passes);
    std::vector<double> worstTurn, passHwm, passPriv, passDirty, repaints, opens, finishes;
    std::map<int, std::vector<double>> turnsByPage;
    for (int i = 0; i < o.passes; ++i) {
        const Pass p = pass(o);
        double worst = 0;
        for (const auto& [page, ms] : p.turns) {
            worst = std::max(worst, ms);
            turnsByPage[page].push_back(ms);
        }
        worstTurn.push_back(worst);
        passHwm.push_back(double(p.hwmKb) / 1024);
        passPriv.push_back(double(p.privateKb) / 1024);
        passDirty.push_back(double(p.dirtyKb) / 1024);
        repaints.push_back(p.floor);
        opens.push_back(p.open);
        finishes.push_back(p.finish);
    }

    std::fprintf(stderr, "bench: decoding, %d rounds of 18 pictures\n", o.decodeReps);
    const Decoding d = decoding(o);

    const Floor& text = floors[0];
    const Floor& menu = floors[1];
    const Floor& bare = floors[2];
    const double irOurs = median(oursIr), irFloor = median(floorIr), irBare = median(bareIr);
    const double hwm0 = median(oursHwm), hwmBare = median(bareHwm);
    const double priv0 = median(oursPriv), privBare = median(barePriv);
    const double hwm1 = median(passHwm), priv1 = median(passPriv);
    const double dirtyBare = median(bareDirty), dirty1 = median(passDirty);
    const double turn = median(worstTurn), turnFloor = median(repaints);
    const double worstOfAll = *std::max_element(worstTurn.begin(), worstTurn.end());
    // The worst single turn is judged only on a machine that is otherwise nearly idle.
    const double loadNow = std::max(loadAverage(loadBefore), loadAverage(machineLoad()));
    const bool busy = loadNow >= 2;

    std::vector<Row> rows = {
        {"start-up to first frame, ms (median; paired ratio)", fixed(median(text.ours)),
         fixed(median(text.ms)) + " (text)", text.ratioText(), "<= 1.05x", text.ratio() <= 1.05},
        {"  the same against a window with the menu bar alone", fixed(median(menu.ours)),
         fixed(median(menu.ms)) + " (menu)", menu.ratioText(), "(shown)", true},
        {"  the same against a bare window", fixed(median(bare.ours)),
         fixed(median(bare.ms)) + " (bare)", bare.ratioText(), "(shown)", true},
        {"instructions to first frame, millions", fixed(irOurs), fixed(irFloor) + " (text)",
         fixed(irOurs / irFloor, 2) + "x", "<= 1.05x", irOurs <= 1.05 * irFloor,
         counting ? "" : "no valgrind"},
        {"  the same against a bare window", fixed(irOurs), fixed(irBare) + " (bare)",
         fixed(irOurs / irBare, 2) + "x", "(shown)", true, counting ? "" : "no valgrind"},
        {"peak RSS at first frame, MB", fixed(hwm0), fixed(hwmBare), "+" + fixed(hwm0 - hwmBare),
         "(shown)", true},
        {"private memory at first frame, MB", fixed(priv0), fixed(privBare),
         "+" + fixed(priv0 - privBare), "(shown)", true},
        {"peak RSS after all nine pages, MB", fixed(hwm1), fixed(hwmBare),
         "+" + fixed(hwm1 - hwmBare), "<= +25 MB", hwm1 <= hwmBare + 25},
        {"private memory after all nine pages, MB", fixed(priv1), fixed(privBare),
         "+" + fixed(priv1 - privBare), "<= +25 MB", priv1 <= privBare + 25},
        // Private_Clean is mostly library code that no other process happens to have touched
        // at that moment, so it moves with whatever else runs; the dirty part does not.
        {"  of it written (Private_Dirty), MB", fixed(dirty1), fixed(dirtyBare),
         "+" + fixed(dirty1 - dirtyBare), "(shown)", true},
        {"decoding 18 pictures at scale 1/2, ms", fixed(d.ours), fixed(d.djpeg) + " (djpeg)",
         fixed(d.ours / d.djpeg, 2) + "x", "<= 1.05x", d.ours <= 1.05 * d.djpeg},
        {"  the same against djpeg's loop in-process, ms", fixed(d.ours),
         fixed(d.djpegLoop) + " (loop)", fixed(d.ours / d.djpegLoop, 2) + "x", "(shown)", true},
        {"  decoded and stretched to the box, ms", fixed(d.shown), fixed(d.djpeg) + " (djpeg)",
         fixed(d.shown / d.djpeg, 2) + "x", "(shown)", true},
        {"worst of 8 page turns, ms (median of passes)", fixed(turn),
         fixed(turnFloor) + " (repaint)", fixed(turn / turnFloor, 1) + "x", "<= 4 ms", turn <= 4},
        {"  worst page turn in any pass, ms", fixed(worstOfAll), fixed(turnFloor) + " (repaint)",
         fixed(worstOfAll / turnFloor, 1) + "x", "<= 8 ms", worstOfAll <= 8,
         busy ? "not judged: load " + fixed(loadNow, 2) : ""},
    };
    std::printf("\n");
    printTable(rows);

    std::printf("\nstart-up ms: quiz min %.1f max %.1f (%zu runs);", min(oursMs), max(oursMs),
                oursMs.size());
    for (const Floor& floor : floors)
        std::printf(" %s min %.1f max %.1f", floor.name.c_str(), min(floor.ms), max(floor.ms));
    std::printf("\nstart-up pairs (%d each, quiz first in every other one), ratio quiz/floor:",
                o.runs);
    for (const Floor& floor : floors)
        std::printf(" %s median %.3f, quartiles %.3f-%.3f, min %.3f max %.3f%s", floor.name.c_str(),
                    floor.ratio(), quantile(floor.ratios, 0.25), quantile(floor.ratios, 0.75),
                    min(floor.ratios), max(floor.ratios), &floor == &floors.back() ? "" : ";");
    std::printf("\n");
    std::printf("page turns ms, median of %d passes:", o.passes);
    for (const auto& [page, times] : turnsByPage)
        std::printf(" %d>%d %.1f", page, page + 1, median(times));
    std::printf("\n");
    std::printf("opening the test window (page 1 to its first frame): %.1f ms; last answer to "
                "the results painted: %.1f ms\n",
                median(opens), median(finishes));
    std::printf("djpeg start-up subtracted: %.2f ms a run; same pixels as djpeg: %s\n",
                d.djpegStart, d.samePixels ? "yes" : "NO");
    std::printf("load average before the bench: %s; after: %s\n", loadBefore.c_str(),
                machineLoad().c_str());
    bool all = d.samePixels;
    for (const Row& r : rows)
        all = all && (r.met || !r.unjudged.empty());
    return all ? 0 : 2;
}
