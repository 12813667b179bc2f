/*
 * rice_thread_hardware, rice_thread_available, rice_thread_cgroup_cpus:
 * the CPUs the process may run on (rice_cpus.h).
 */
#include "host/rice_cpus.h"

#if defined(_WIN32)
#include <windows.h>

unsigned rice_thread_hardware() noexcept {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1;
}

unsigned rice_thread_available() noexcept {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return rice_thread_hardware();
    unsigned n = 0;
    for (; process != 0; process &= process - 1)
        n++;
    return n;
}

unsigned rice_thread_cgroup_cpus(const char *) noexcept { return 0; }

#else
#include <thread>

unsigned rice_thread_hardware() noexcept {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

#if defined(__linux__)
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

/* The files are read with open and read into buffers on the stack: no
 * memory is asked for. */
namespace {

constexpr std::size_t PATH_CAP = 4096;
constexpr std::size_t LINE_CAP = 4096;

/* dst = a b c; false where it does not fit. */
bool join(char *dst, const char *a, const char *b, const char *c = "") {
    const int n = std::snprintf(dst, PATH_CAP, "%s%s%s", a, b, c);
    return n >= 0 && static_cast<std::size_t>(n) < PATH_CAP;
}

/* A file read line by line; a line longer than LINE_CAP - 1 is cut there
 * and the rest of it skipped. */
struct line_reader {
    int fd;
    char buf[4096];
    std::size_t len, pos;

    explicit line_reader(const char *path) : fd(open(path, O_RDONLY | O_CLOEXEC)), len(0), pos(0) {}
    ~line_reader() {
        if (fd >= 0)
            close(fd);
    }
    line_reader(const line_reader &) = delete;
    line_reader &operator=(const line_reader &) = delete;

    /* The next byte, or -1 at the end of the file or on an error. */
    int next_byte() {
        if (pos == len) {
            if (fd < 0)
                return -1;
            const ssize_t got = read(fd, buf, sizeof buf);
            if (got <= 0)
                return -1;
            len = static_cast<std::size_t>(got);
            pos = 0;
        }
        return static_cast<unsigned char>(buf[pos++]);
    }

    /* The next line without its newline; false at the end of the file. */
    bool next(char *line) {
        std::size_t n = 0;
        int c = next_byte();
        if (c < 0)
            return false;
        for (; c >= 0 && c != '\n'; c = next_byte())
            if (n < LINE_CAP - 1)
                line[n++] = static_cast<char>(c);
        line[n] = '\0';
        return true;
    }
};

/* A whole decimal number at *s (after blanks), or false; *s moves past it. */
bool whole_number(const char **s, long long *value) {
    char *end;
    const long long v = std::strtoll(*s, &end, 10);
    if (end == *s)
        return false;
    *s = end;
    *value = v;
    return true;
}

/* Whether `list`, comma-separated, holds `name`. */
bool has_token(const char *list, const char *name) {
    const std::size_t n = std::strlen(name);
    for (const char *t = list; *t;) {
        const std::size_t len = std::strcspn(t, ",");
        if (len == n && std::strncmp(t, name, n) == 0)
            return true;
        t += len;
        if (*t == ',')
            t++;
    }
    return false;
}

/* quota / period as whole CPUs rounded up; 0 where no quota is set. */
unsigned cpus_of(long long quota, long long period) {
    if (quota <= 0 || period <= 0)
        return 0;
    const long long cpus = quota / period + (quota % period != 0 ? 1 : 0);
    return cpus > static_cast<long long>(UINT_MAX) ? UINT_MAX : static_cast<unsigned>(cpus);
}

/* The quota set in one cgroup's folder, in CPUs; 0 where none is. */
unsigned folder_cpus(const char *dir, bool v2) {
    char path[PATH_CAP], line[LINE_CAP];
    long long quota = 0, period = 0;
    if (v2) {
        /* "max PERIOD" (no quota) or "QUOTA PERIOD". */
        if (!join(path, dir, "/cpu.max"))
            return 0;
        line_reader f(path);
        if (!f.next(line))
            return 0;
        const char *s = line;
        if (!whole_number(&s, &quota) || !whole_number(&s, &period))
            return 0;
    } else {
        /* cpu.cfs_quota_us is -1 where no quota is set. */
        if (!join(path, dir, "/cpu.cfs_quota_us"))
            return 0;
        line_reader q(path);
        const char *s = line;
        if (!q.next(line) || !whole_number(&s, &quota))
            return 0;
        if (!join(path, dir, "/cpu.cfs_period_us"))
            return 0;
        line_reader p(path);
        s = line;
        if (!p.next(line) || !whole_number(&s, &period))
            return 0;
    }
    return cpus_of(quota, period);
}

/* A mounted cgroup file system: the cgroup at its root, and where it is
 * mounted. */
struct cgroup_mount {
    bool found;
    char root[PATH_CAP];
    char point[PATH_CAP];
};

/* The mounts of the cgroup v2 file system and of the v1 one that holds
 * the cpu controller, from ROOT/proc/self/mountinfo: in each line the
 * fourth and fifth fields are the mount's root and its mount point, and
 * after the field "-" come the file system's type, its source and its
 * options. */
void find_mounts(const char *root, cgroup_mount *v2, cgroup_mount *v1) {
    char path[PATH_CAP], line[LINE_CAP];
    v2->found = v1->found = false;
    if (!join(path, root, "/proc/self/mountinfo"))
        return;
    line_reader f(path);
    while (f.next(line)) {
        const char *field[6] = {nullptr};
        const char *type = nullptr, *options = nullptr;
        int k = 0;
        bool after_dash = false;
        int after = 0;
        char *save = nullptr;
        for (char *t = strtok_r(line, " ", &save); t; t = strtok_r(nullptr, " ", &save)) {
            if (after_dash) {
                if (after == 0)
                    type = t;
                else if (after == 2)
                    options = t;
                after++;
            } else if (k >= 6 && std::strcmp(t, "-") == 0) {
                after_dash = true;
            } else if (k < 6) {
                field[k++] = t;
            }
        }
        if (!type || k < 6)
            continue;
        cgroup_mount *m = nullptr;
        if (std::strcmp(type, "cgroup2") == 0)
            m = v2;
        else if (std::strcmp(type, "cgroup") == 0 && options && has_token(options, "cpu"))
            m = v1;
        if (!m || m->found)
            continue;
        if (std::strlen(field[3]) >= PATH_CAP || std::strlen(field[4]) >= PATH_CAP)
            continue;
        std::strcpy(m->root, field[3]);
        std::strcpy(m->point, field[4]);
        m->found = true;
    }
}

/* The least quota of the cgroup `path` (as /proc/self/cgroup names it)
 * and of every cgroup above it within the mount m, in CPUs; 0 where none
 * is set. */
unsigned least_cpus(const char *root, const cgroup_mount &m, const char *path, bool v2) {
    /* The cgroup's path below the mount's root; the mount point itself
     * where the mount's root is not above it. */
    const std::size_t root_len = std::strcmp(m.root, "/") == 0 ? 0 : std::strlen(m.root);
    const char *rel = "";
    if (std::strncmp(path, m.root, root_len) == 0 &&
        (path[root_len] == '/' || path[root_len] == '\0'))
        rel = path + root_len;
    if (std::strcmp(rel, "/") == 0)
        rel = "";
    char dir[PATH_CAP];
    if (!join(dir, root, m.point, rel))
        return 0;
    const std::size_t top = std::strlen(root) + std::strlen(m.point);
    unsigned least = 0;
    for (;;) {
        const unsigned c = folder_cpus(dir, v2);
        if (c > 0 && (least == 0 || c < least))
            least = c;
        char *slash = std::strrchr(dir, '/');
        if (std::strlen(dir) <= top || !slash || slash < dir + top)
            return least;
        *slash = '\0';
    }
}

/* CPUs in the calling thread's affinity mask, for up to 8192 of them; 0
 * where it cannot be read. */
unsigned affinity_cpus() {
    unsigned long mask[8192 / (8 * sizeof(unsigned long))];
    cpu_set_t *set = reinterpret_cast<cpu_set_t *>(mask);
    if (sched_getaffinity(0, sizeof mask, set) != 0)
        return 0;
    const int n = CPU_COUNT_S(sizeof mask, set);
    return n > 0 ? static_cast<unsigned>(n) : 0;
}

} // namespace

unsigned rice_thread_cgroup_cpus(const char *root) noexcept {
    cgroup_mount v2, v1;
    find_mounts(root, &v2, &v1);
    char path[PATH_CAP], line[LINE_CAP];
    if (!join(path, root, "/proc/self/cgroup"))
        return 0;
    /* Lines "ID:CONTROLLERS:PATH": ID 0 with no controllers for v2. */
    line_reader f(path);
    unsigned least = 0;
    while (f.next(line)) {
        char *first = std::strchr(line, ':');
        char *second = first ? std::strchr(first + 1, ':') : nullptr;
        if (!second)
            continue;
        *first = *second = '\0';
        const char *controllers = first + 1, *cgroup = second + 1;
        unsigned c = 0;
        if (std::strcmp(line, "0") == 0 && *controllers == '\0') {
            if (v2.found)
                c = least_cpus(root, v2, cgroup, true);
        } else if (has_token(controllers, "cpu") && v1.found) {
            c = least_cpus(root, v1, cgroup, false);
        }
        if (c > 0 && (least == 0 || c < least))
            least = c;
    }
    return least;
}

unsigned rice_thread_available() noexcept {
    unsigned n = affinity_cpus();
    if (n == 0)
        n = rice_thread_hardware();
    /* A handful of files, read once: the mask is one system call. */
    static const unsigned quota = rice_thread_cgroup_cpus("");
    return quota > 0 && quota < n ? quota : n;
}

#else

unsigned rice_thread_available() noexcept { return rice_thread_hardware(); }

unsigned rice_thread_cgroup_cpus(const char *) noexcept { return 0; }

#endif

#endif
