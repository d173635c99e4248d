// Timing tool for the window's start: the time from fork to the first
// MapNotify of a top-level window, for a trivial Qt main window
// (gm-trivial-window, Qt Widgets alone) and for the program, started side by
// side, one after the other in turn, each in a fresh GLYPHMESH_HOME.
//
//   glyphmesh-bench-window_start [--runs N] [--program FILE] [--trivial FILE]
//                                [--kept-home] [--arg ARG]...
//
// It needs an X server: DISPLAY names it (Xvfb with a window manager, as a
// user's desktop would frame the window). Without DISPLAY it says so and
// ends with 0. The top-level windows are watched on the root window: a
// window the started program creates there counts, and so does the frame a
// window manager puts it in; the first of them to be mapped ends the
// measure. Then the program gets SIGTERM and the next one starts.
//
// --kept-home starts the program a first time unmeasured in one home and
// then measures every start in that home (a user's second start). --arg
// passes an argument to the program (a picture or a text to open).
//
// Prints each pair, the medians, the smallest, and the ratio of the medians.

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

std::string ownFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = 0;
    return std::filesystem::path(path).parent_path().string();
}

std::string freshHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "gm-window-start-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern; // mode 0700, as a runtime folder must be
}

// Waits for the child to end, SIGKILL after `graceMs`.
void reap(pid_t pid, double graceMs)
{
    const double until = nowMs() + graceMs;
    while (nowMs() < until) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return;
        usleep(2000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

class MapWatch
{
public:
    bool open()
    {
        m_conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_conn))
            return false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_void_cookie_t c = xcb_change_window_attributes_checked(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        if (xcb_generic_error_t *e = xcb_request_check(m_conn, c)) {
            std::free(e);
            return false;
        }
        return true;
    }
    ~MapWatch()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
    }

    // Everything the server did so far has been seen and dropped.
    void settle()
    {
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        while (xcb_generic_event_t *ev = xcb_poll_for_event(m_conn))
            std::free(ev);
        m_ours.clear();
    }

    // Milliseconds from `start` to the first map of a top-level window created
    // since settle(), or nothing when the child ends first or after 30 s.
    std::optional<double> waitForMap(double start, pid_t child)
    {
        const double until = start + 30000;
        pollfd pfd{xcb_get_file_descriptor(m_conn), POLLIN, 0};
        while (nowMs() < until) {
            while (xcb_generic_event_t *ev = xcb_poll_for_event(m_conn)) {
                const double t = nowMs();
                const bool mapped = take(ev);
                std::free(ev);
                if (mapped)
                    return t - start;
            }
            if (xcb_connection_has_error(m_conn))
                return std::nullopt;
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                std::fprintf(stderr, "window_start: the program ended before its window was mapped (status %d)\n", status);
                return std::nullopt;
            }
            poll(&pfd, 1, 50);
        }
        std::fprintf(stderr, "window_start: no window was mapped within 30 s\n");
        return std::nullopt;
    }

private:
    bool take(const xcb_generic_event_t *ev)
    {
        switch (ev->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_create_notify_event_t *>(ev);
            if (e->parent == m_root && !e->override_redirect)
                m_ours.insert(e->window);
            return false;
        }
        case XCB_REPARENT_NOTIFY: {
            // A window manager frames the window: the frame is what is mapped on the root.
            const auto *e = reinterpret_cast<const xcb_reparent_notify_event_t *>(ev);
            if (m_ours.count(e->window))
                m_ours.insert(e->parent);
            return false;
        }
        case XCB_MAP_NOTIFY: {
            const auto *e = reinterpret_cast<const xcb_map_notify_event_t *>(ev);
            return !e->override_redirect && m_ours.count(e->window);
        }
        default: return false;
        }
    }

    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = 0;
    std::set<xcb_window_t> m_ours;
};

struct Program
{
    std::string path;
    std::vector<std::string> args;
};

std::optional<double> timeStart(MapWatch &watch, const Program &program, const std::string &home)
{
    watch.settle();
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.path.c_str()));
    for (const std::string &a : program.args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const double start = nowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return std::nullopt;
    }
    if (pid == 0) {
        setenv("GLYPHMESH_HOME", home.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // As on a desktop, where the session gives every program one.
        if (!getenv("XDG_RUNTIME_DIR"))
            setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
        execv(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    const std::optional<double> ms = watch.waitForMap(start, pid);
    kill(pid, SIGTERM);
    reap(pid, 10000);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int processorsInMask()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 15;
    bool keptHome = false;
    const std::string dir = ownFolder();
    Program trivial{dir + "/gm-trivial-window", {}};
    Program program{dir + "/glyphmesh", {}};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--program" && i + 1 < argc)
            program.path = argv[++i];
        else if (a == "--trivial" && i + 1 < argc)
            trivial.path = argv[++i];
        else if (a == "--arg" && i + 1 < argc)
            program.args.push_back(argv[++i]);
        else if (a == "--kept-home")
            keptHome = true;
        else {
            std::fprintf(stderr,
                         "usage: glyphmesh-bench-window_start [--runs N] [--program FILE] [--trivial FILE] "
                         "[--kept-home] [--arg ARG]...\n");
            return 2;
        }
    }
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::printf("window_start: no DISPLAY, so no X server to time a window on; set DISPLAY "
                    "(for example Xvfb :N with a window manager) to run it.\n");
        return 0;
    }
    MapWatch watch;
    if (!watch.open()) {
        std::fprintf(stderr, "window_start: cannot watch the windows of display %s\n", display);
        return 1;
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("display %s, %d processors in the mask, load %.1f; %d runs each, %s\n", display,
                processorsInMask(), load[0], runs, keptHome ? "one kept home" : "a fresh home each");
    std::printf("trivial: %s\nprogram: %s\n", trivial.path.c_str(), program.path.c_str());

    std::string kept;
    if (keptHome) {
        kept = freshHome();
        if (!timeStart(watch, program, kept))
            return 1;
    }
    std::vector<double> a, b;
    std::printf("%5s %12s %12s\n", "run", "trivial ms", "program ms");
    for (int i = 0; i < runs; ++i) {
        // Which of the two goes first changes every run.
        std::optional<double> ta, tb;
        for (int k = 0; k < 2; ++k) {
            const bool trivialTurn = (k == 0) == (i % 2 == 0);
            const std::string home = keptHome && !trivialTurn ? kept : freshHome();
            std::optional<double> &t = trivialTurn ? ta : tb;
            t = timeStart(watch, trivialTurn ? trivial : program, home);
            if (home != kept)
                std::filesystem::remove_all(home);
            if (!t)
                return 1;
        }
        a.push_back(*ta);
        b.push_back(*tb);
        std::printf("%5d %12.1f %12.1f\n", i + 1, *ta, *tb);
    }
    if (!kept.empty())
        std::filesystem::remove_all(kept);
    const double ma = median(a), mb = median(b);
    std::printf("median  trivial %.1f ms  program %.1f ms\n", ma, mb);
    std::printf("least   trivial %.1f ms  program %.1f ms\n", *std::min_element(a.begin(), a.end()),
                *std::min_element(b.begin(), b.end()));
    std::printf("program / trivial (medians): %.2f x\n", mb / ma);
    return 0;
}
