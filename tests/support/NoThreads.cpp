/*
 * Forks a child, limits its memory, runs the check there and turns the way the child ended into a
 * number. The limits are set after the fork, so the parent keeps its own. The child leaves through
 * _exit, which skips exit handlers and does not flush output buffers copied from the parent.
 */
#include "support/NoThreads.h"

#include <cstdio>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gmtest {

int runWithoutThreads(const std::function<bool()> &check)
{
    const pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, size_t(1) << 30);
        if (pthread_setattr_default_np(&attr) != 0)
            _exit(2);
        long pages = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        // The limit is what is mapped now plus 2 MiB: 10000 pages of 4096 bytes give 40960000 +
        // 2097152 = 43057152 bytes, far below one 1 GiB stack.
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(2) << 20);
        const rlimit rl{limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &rl) != 0)
            _exit(2);
        try {
            _exit(check() ? 0 : 1);
        } catch (...) {
            _exit(3);
        }
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace gmtest
