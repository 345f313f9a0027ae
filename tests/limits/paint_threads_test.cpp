// Qt's painting hands parts of large fills to pool threads and waits for all of them. When the
// system refuses a thread, that part never runs: the paint must not wait for it. The open probe
// runs under a thread or address-space limit set before it starts, and must end on its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "sanitized_probe.h"
#include "temp_dir.h"

extern char** environ;

namespace {

using pelora::test::kAddressSanitizer;

// Far more than a run takes here, even under a sanitizer; a frozen paint never ends.
constexpr int kPatienceMs = 15000;

struct ProbeRun {
    bool hung = false;
    bool exited = false;  // false: ended by a signal
    int code = -1;        // exit status, or the signal
    std::string output;

    std::string field(const std::string& key) const {
        const std::size_t at = output.find(key + "=");
        if (at == std::string::npos) return {};
        const std::size_t from = at + key.size() + 1;
        return output.substr(from, output.find_first_of(" \n", from) - from);
    }
};

// Runs the probe on file; setUp runs in the child before exec (async-signal-safe calls only)
// and returns false to give up. A probe still running after kPatienceMs is killed.
ProbeRun runProbe(const std::string& file, const std::function<bool()>& setUp) {
    ProbeRun run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        if (!setUp()) ::_exit(125);
        const char* argv[] = {PELORA_OPEN_PROBE, file.c_str(), nullptr};
        ::execve(argv[0], const_cast<char**>(argv), environ);
        ::_exit(127);
    }
    ::close(out[1]);
    QElapsedTimer clock;
    clock.start();
    char buf[4096];
    for (;;) {
        const qint64 left = kPatienceMs - clock.elapsed();
        if (left <= 0) {
            run.hung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t got = ::read(out[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        run.output.append(buf, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exited = WIFEXITED(status);
    run.code = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return run;
}

// The probe ended by itself: the open ended in a status (exit 0 or 1), or the probe found no
// thread to draw with and said so (exit 3).
void expectEndedByItself(const ProbeRun& run) {
    ASSERT_FALSE(run.hung) << "still running after " << kPatienceMs << " ms:\n" << run.output;
    ASSERT_TRUE(run.exited) << "ended by signal " << run.code << ":\n" << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("terminate called")) << run.output;
    if (run.code == 3) {
        EXPECT_NE(std::string::npos, run.output.find("no thread can be started")) << run.output;
        return;
    }
    const std::string status = run.field("status");
    EXPECT_TRUE((status == "ok" && run.code == 0) || (status == "error" && run.code == 1))
        << run.output;
}

// A log of about `bytes` bytes of short ASCII lines.
QByteArray log(qsizetype bytes) {
    const QByteArray line("2026-12-20 14:00:00 [INFO] paint threads id=12345\n");
    QByteArray out;
    out.reserve(bytes + line.size());
    while (out.size() < bytes) out += line;
    return out;
}

// A pids cgroup of its own, under the v1 controller's mount or in the unified tree.
class PidsGroup {
  public:
    PidsGroup() {
        const std::string name = "pelora-paint-" + std::to_string(::getpid());
        for (const std::string base : {"/sys/fs/cgroup/pids", "/sys/fs/cgroup"}) {
            struct stat st {};
            if (::stat((base + "/cgroup.procs").c_str(), &st) != 0) continue;
            if (base == "/sys/fs/cgroup" && !unifiedHasPids()) continue;
            const std::string path = base + "/" + name;
            if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) {
                path_ = path;
                procs_ = path + "/cgroup.procs";
                return;
            }
            why_ = "cannot create a cgroup under " + base + ": " + std::strerror(errno);
        }
        if (why_.empty()) why_ = "no pids cgroup controller is mounted";
    }
    ~PidsGroup() {
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    bool ok() const { return !path_.empty(); }
    const std::string& why() const { return why_; }
    bool limit(int tasks) const {
        std::ofstream out(path_ + "/pids.max");
        out << tasks;
        out.flush();
        return static_cast<bool>(out);
    }
    // Joins the calling process: for the child between fork and exec.
    bool join() const {
        const int fd = ::open(procs_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool done = ::write(fd, "0", 1) == 1;
        ::close(fd);
        return done;
    }

  private:
    static bool unifiedHasPids() {
        std::ifstream in("/sys/fs/cgroup/cgroup.subtree_control");
        for (std::string c; in >> c;)
            if (c == "pids") return true;
        return false;
    }
    std::string path_, procs_, why_;
};

class PaintThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        pelora::test::skipProbeExitLeakCheck();
        file_ =
            QFile::encodeName(dir_.write(QStringLiteral("app.log"), log(4 << 20))).toStdString();
    }
    pelora::test::TempDir dir_;
    std::string file_;
};

TEST_F(PaintThreads, AThreadLimitFromTheStartNeverFreezesAPaint) {
    PidsGroup group;
    if (!group.ok()) GTEST_SKIP() << "no pids cgroup to limit threads in: " << group.why();
    struct Case {
        const char* name;
        int tasks;           // the probe's own thread and this many less one
        const char* expect;  // the status the open must end in, or nullptr for "no thread"
    };
    const Case cases[] = {
        {"no thread beside the program's own", 1, nullptr},
        {"one drawing thread", 2, "ok"},
        {"two drawing threads", 3, "ok"},
        {"three drawing threads", 4, "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(group.limit(c.tasks));
        const ProbeRun run = runProbe(file_, [&group] { return group.join(); });
        std::printf("  pids.max %d (%s): %s\n", c.tasks, c.name,
                    run.hung        ? "hung"
                    : run.code == 3 ? "no thread to draw with"
                                    : run.field("status").c_str());
        expectEndedByItself(run);
        if (c.expect) {
            EXPECT_EQ(c.expect, run.field("status")) << run.output;
        } else {
            EXPECT_EQ(3, run.code) << run.output;
        }
    }
}

TEST_F(PaintThreads, AnAddressSpaceLimitJustAboveTheEmptyWindowNeverFreezesAPaint) {
    if (kAddressSanitizer)
        GTEST_SKIP()
            << "AddressSanitizer reserves terabytes of address space: no limit leaves it room";
    const ProbeRun unlimited = runProbe(file_, [] { return true; });
    ASSERT_EQ("ok", unlimited.field("status")) << unlimited.output;
    const long baseMb =
        std::strtol(unlimited.field("empty_window_vm_kb").c_str(), nullptr, 10) / 1024;
    ASSERT_GT(baseMb, 0);
    // The drawing threads' stacks and malloc arenas, the read's buffer and text: each of these
    // runs out somewhere in this range, and every paint must still end. Far below the empty
    // window Qt and the font library cannot start at all; that is not this test's matter.
    for (long mb = std::max(baseMb / 2, 160L); mb <= baseMb + 40; mb += 8) {
        SCOPED_TRACE("RLIMIT_AS " + std::to_string(mb) + " MiB");
        const ProbeRun run = runProbe(file_, [mb] {
            const rlim_t bytes = static_cast<rlim_t>(mb) << 20;
            const rlimit l{bytes, bytes};
            return ::setrlimit(RLIMIT_AS, &l) == 0;
        });
        std::printf("  RLIMIT_AS %ld MiB: %s\n", mb,
                    run.hung        ? "hung"
                    : run.code == 3 ? "no thread to draw with"
                                    : run.field("status").c_str());
        expectEndedByItself(run);
    }
}

}  // namespace
