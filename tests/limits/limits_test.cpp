#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gzipped.h"
#include "sanitized_probe.h"
#include "temp_dir.h"

extern char** environ;

namespace {

using pelora::test::kAddressSanitizer;

// A Shift-JIS log of about `bytes` bytes: timestamps, ASCII and double-byte text, CRLF lines.
QByteArray sjisLog(qsizetype bytes) {
    const QByteArray line =
        QByteArray("2026-12-20 14:00:00 [INFO] ") +
        "\x83\x65\x83\x58\x83\x67\x8f\x88\x97\x9d\x82\xf0\x8a\x4a\x8e\x6e"  // テスト処理を開始
        " id=12345 \x93\xfa\x96\x7b\x8c\xea\r\n";                           // 日本語
    QByteArray out;
    out.reserve(bytes + line.size());
    while (out.size() < bytes) out += line;
    return out;
}

// What one run of the probe showed.
struct ProbeRun {
    bool exited = false;                        // false: ended by a signal
    int code = -1;                              // exit status, or the signal
    std::map<std::string, std::string> fields;  // status=, beeps=, chars= ...
    std::string output;

    std::string field(const std::string& k) const {
        const auto it = fields.find(k);
        return it == fields.end() ? std::string() : it->second;
    }
    long number(const std::string& k) const { return std::strtol(field(k).c_str(), nullptr, 10); }
};

// Runs command (a program and its arguments). setUp runs in the child between fork and exec
// (async-signal-safe calls only) and returns false to give up. With beforeOpen, the open probe
// waits once its empty window is painted, beforeOpen runs with the probe's thread count, and the
// open goes on.
ProbeRun runCommand(const std::vector<std::string>& command, const std::function<bool()>& setUp,
                    const std::function<void(long threads)>& beforeOpen = {}) {
    ProbeRun run;
    std::vector<const char*> argv;
    for (const std::string& a : command) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    int out[2];
    int in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    if (::pipe2(in, O_CLOEXEC) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        if (setUp && !setUp()) ::_exit(125);
        ::execve(argv[0], const_cast<char**>(argv.data()), environ);
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    bool waiting = static_cast<bool>(beforeOpen);
    char buf[4096];
    for (;;) {
        const ssize_t got = ::read(out[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        run.output.append(buf, static_cast<std::size_t>(got));
        const std::size_t ready = run.output.find("ready threads=");
        if (waiting && ready != std::string::npos &&
            run.output.find('\n', ready) != std::string::npos) {
            waiting = false;
            beforeOpen(std::strtol(run.output.c_str() + ready + 14, nullptr, 10));
            if (::write(in[1], "\n", 1) != 1) break;
        }
    }
    ::close(in[1]);
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exited = WIFEXITED(status);
    run.code = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("status=", 0) != 0 && line.rfind("open=", 0) != 0) continue;
        std::istringstream words(line);
        for (std::string w; words >> w;) {
            const auto eq = w.find('=');
            if (eq != std::string::npos) run.fields[w.substr(0, eq)] = w.substr(eq + 1);
        }
    }
    return run;
}

// The open probe on file.
ProbeRun runProbe(const std::string& file, const std::function<bool()>& setUp = {},
                  const std::function<void(long threads)>& beforeOpen = {}) {
    if (beforeOpen) return runCommand({PELORA_OPEN_PROBE, "--wait", file}, setUp, beforeOpen);
    return runCommand({PELORA_OPEN_PROBE, file}, setUp);
}

// The one thing every limited run must show: "OK !" or "エラー" with its beep and an empty
// text area, and an exit of the process's own choosing.
void expectCleanEnd(const ProbeRun& run) {
    ASSERT_TRUE(run.exited) << "ended by signal " << run.code << ":\n" << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("terminate called")) << run.output;
    const std::string status = run.field("status");
    if (status == "ok") {
        EXPECT_EQ(0, run.code);
        EXPECT_EQ(0, run.number("beeps"));
        EXPECT_GT(run.number("chars"), 0);
    } else {
        EXPECT_EQ("error", status) << run.output;
        EXPECT_EQ(1, run.code);
        EXPECT_EQ(1, run.number("beeps"));
        EXPECT_EQ(0, run.number("chars"));
    }
}

class Limits : public ::testing::Test {
  protected:
    void SetUp() override {
        pelora::test::skipProbeExitLeakCheck();
        file_ =
            QFile::encodeName(dir_.write(QStringLiteral("big.log"), sjisLog(kBytes))).toStdString();
    }
    static constexpr qsizetype kBytes = 24 << 20;
    pelora::test::TempDir dir_;
    std::string file_;
};

TEST_F(Limits, AnAddressSpaceLimitAtAnyPhaseOfTheReadEndsInAStatus) {
    if (kAddressSanitizer)
        GTEST_SKIP()
            << "AddressSanitizer reserves terabytes of address space: no limit leaves it room";
    // The limits are set above what the probe holds with an empty window, in steps of the
    // file's size: the read's buffer, its text, the line index and the threads' stacks and
    // arenas each run out in some of them. What a process holds varies by tens of megabytes from
    // run to run (thread stacks, malloc arenas), so only the ends of the table have one outcome.
    const ProbeRun unlimited = runProbe(file_);
    ASSERT_EQ("ok", unlimited.field("status")) << unlimited.output;
    const std::uint64_t base =
        static_cast<std::uint64_t>(unlimited.number("empty_window_vm_kb")) * 1024;
    ASSERT_GT(base, 0u);
    struct Case {
        const char* name;
        double sizes;        // the limit is base + sizes * the file's size
        const char* expect;  // "ok", "error", or nullptr for either
    };
    const Case cases[] = {
        // Under a tight limit the process reserves less (fewer malloc arenas and stacks), so
        // even this row may fit; the memory cgroup test below fails a read for certain.
        {"little room above the empty window", 0.25, nullptr},
        {"room for the buffer alone", 1.2, nullptr},
        {"the buffer and half the text", 2.0, nullptr},
        {"the buffer and the text", 3.0, nullptr},
        {"just what the read asks for", 3.6, nullptr},
        {"the read and a few thread stacks", 4.0, nullptr},
        {"the read and most thread stacks", 5.0, nullptr},
        {"the read, the stacks and some arenas", 7.0, nullptr},
        {"ample", 40.0, "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto limit = static_cast<rlim_t>(static_cast<double>(base) + c.sizes * kBytes);
        const ProbeRun run = runProbe(file_, [limit] {
            const rlimit l{limit, limit};
            return ::setrlimit(RLIMIT_AS, &l) == 0;
        });
        std::printf("  RLIMIT_AS %6llu MiB (%s): %s, load %s ms\n",
                    static_cast<unsigned long long>(limit >> 20), c.name,
                    run.field("status").c_str(), run.field("load_ms").c_str());
        expectCleanEnd(run);
        if (c.expect) {
            EXPECT_EQ(c.expect, run.field("status")) << run.output;
        }
    }
}

// A compressed file that decompresses past the room, the size it tells first or not: the open
// ends in "エラー" with the text area empty, never in the process being killed.
TEST_F(Limits, ACompressedFilePastTheRoomEndsInAnErrorWithNothingShown) {
    if (kAddressSanitizer)
        GTEST_SKIP()
            << "AddressSanitizer reserves terabytes of address space: no limit leaves it room";
    // 1 GiB of text in about a megabyte: members of 64 MiB, so the last trailer tells 64 MiB.
    const QByteArray member = pelora::test::gzipped(QByteArray(64 << 20, 'A'));
    ASSERT_FALSE(member.isEmpty());
    QByteArray bomb;
    for (int i = 0; i < 16; ++i) bomb += member;
    const std::string file =
        QFile::encodeName(dir_.write(QStringLiteral("bomb.log.gz"), bomb)).toStdString();
    const ProbeRun empty = runProbe(file_);
    ASSERT_EQ("ok", empty.field("status")) << empty.output;
    const std::uint64_t base =
        static_cast<std::uint64_t>(empty.number("empty_window_vm_kb")) * 1024;
    ASSERT_GT(base, 0u);
    const auto limit = static_cast<rlim_t>(base + (std::uint64_t{512} << 20));
    const ProbeRun run = runProbe(file, [limit] {
        const rlimit l{limit, limit};
        return ::setrlimit(RLIMIT_AS, &l) == 0;
    });
    std::printf("  RLIMIT_AS %6llu MiB, a 1 GiB gzip bomb: %s, load %s ms\n",
                static_cast<unsigned long long>(limit >> 20), run.field("status").c_str(),
                run.field("load_ms").c_str());
    expectCleanEnd(run);
    EXPECT_EQ("error", run.field("status")) << run.output;
}

// A cgroup of its own for each probe, under a v1 controller's mount or in the unified tree.
class Cgroup {
  public:
    Cgroup(const std::string& controller, const std::string& name) {
        for (const std::string& base :
             {"/sys/fs/cgroup/" + controller, std::string("/sys/fs/cgroup")}) {
            struct stat st {};
            if (::stat((base + "/cgroup.procs").c_str(), &st) != 0) continue;
            if (base == "/sys/fs/cgroup" && !controllerEnabled(base, controller)) continue;
            const std::string path = base + "/" + name;
            if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) {
                path_ = path;
                v2_ = base == "/sys/fs/cgroup";
                return;
            }
            why_ = "cannot create a cgroup under " + base + ": " + std::strerror(errno);
        }
        if (why_.empty()) why_ = "no " + controller + " cgroup controller is mounted";
    }
    ~Cgroup() {
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    bool ok() const { return !path_.empty(); }
    bool v2() const { return v2_; }
    const std::string& why() const { return why_; }
    bool set(const std::string& file, const std::string& value) const {
        std::ofstream out(path_ + "/" + file);
        out << value;
        out.flush();
        return static_cast<bool>(out);
    }
    std::uint64_t read(const std::string& file) const {
        std::ifstream in(path_ + "/" + file);
        std::uint64_t value = 0;
        in >> value;
        return value;
    }
    // Joins the calling process: for the child between fork and exec.
    bool join() const {
        const int fd = ::open(procs_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool done = ::write(fd, "0", 1) == 1;
        ::close(fd);
        return done;
    }
    void prepare() { procs_ = path_ + "/cgroup.procs"; }

  private:
    static bool controllerEnabled(const std::string& base, const std::string& controller) {
        std::ifstream in(base + "/cgroup.subtree_control");
        for (std::string c; in >> c;)
            if (c == controller) return true;
        return false;
    }
    std::string path_, procs_, why_;
    bool v2_ = false;
};

TEST_F(Limits, AThreadLimitAFewAboveTheCurrentCountEndsTheOpenInAStatus) {
    Cgroup group("pids", "pelora-limits-" + std::to_string(::getpid()));
    if (!group.ok()) GTEST_SKIP() << "no pids cgroup to limit threads in: " << group.why();
    group.prepare();
    struct Case {
        const char* name;
        int more;  // threads that may still start once the window is up
    };
    const Case cases[] = {
        {"no thread can start", 0}, {"one more thread", 1}, {"two more", 2}, {"a few more", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(group.set("pids.max", "max"));
        long limit = 0;
        const ProbeRun run = runProbe(
            file_, [&group] { return group.join(); },
            [&](long threads) {
                limit = threads + c.more;
                ASSERT_TRUE(group.set("pids.max", std::to_string(limit)));
            });
        std::printf("  pids.max %ld (%s): %s, load %s ms\n", limit, c.name,
                    run.field("status").c_str(), run.field("load_ms").c_str());
        expectCleanEnd(run);
        // Fewer threads only make the read slower.
        EXPECT_EQ("ok", run.field("status")) << run.output;
    }
    group.set("pids.max", "max");
}

TEST_F(Limits, AMemoryCgroupTooSmallForTheFileFailsTheReadBeforeItAllocates) {
    Cgroup group("memory", "pelora-limits-" + std::to_string(::getpid()));
    if (!group.ok()) GTEST_SKIP() << "no memory cgroup to run in: " << group.why();
    group.prepare();
    struct Case {
        const char* name;
        double sizes;  // the limit is what the probe holds with its window up + sizes * the file
        const char* expect;
    };
    // The read needs more than the file's size on top of what the probe holds already.
    const Case cases[] = {{"half the file's size to spare", 0.5, "error"}, {"ample", 80.0, "ok"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string limitFile = group.v2() ? "memory.max" : "memory.limit_in_bytes";
        ASSERT_TRUE(group.set(limitFile, group.v2() ? "max" : "-1"));
        std::uint64_t limit = 0;
        const ProbeRun run = runProbe(
            file_, [&group] { return group.join(); },
            [&](long) {
                const std::uint64_t used =
                    group.read(group.v2() ? "memory.current" : "memory.usage_in_bytes");
                limit = used + static_cast<std::uint64_t>(c.sizes * kBytes);
                ASSERT_TRUE(group.set(limitFile, std::to_string(limit)));
            });
        std::printf("  memory limit %llu MiB (%s): %s, load %s ms\n",
                    static_cast<unsigned long long>(limit >> 20), c.name,
                    run.field("status").c_str(), run.field("load_ms").c_str());
        expectCleanEnd(run);
        EXPECT_EQ(c.expect, run.field("status")) << run.output;
    }
    group.set(group.v2() ? "memory.max" : "memory.limit_in_bytes", group.v2() ? "max" : "-1");
}

// The sweep probe: open, REOPENS reads again, then (with copy) a copy and its serving.
ProbeRun runSweepProbe(const std::string& file, int reopens, bool copy,
                       const std::function<bool()>& setUp) {
    std::vector<std::string> command{PELORA_LIMITS_PROBE, "--reopens", std::to_string(reopens)};
    if (copy) command.push_back("--copy");
    command.push_back(file);
    return runCommand(command, setUp);
}

// The sweep probe's line, for the log.
std::string sweepLine(const ProbeRun& run) {
    std::string line;
    for (const char* k : {"open", "reopens", "copy", "serve", "beeps"})
        if (!run.field(k).empty())
            line += std::string(line.empty() ? "" : " ") + k + "=" + run.field(k);
    return line;
}

std::vector<std::string> splitCommas(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string part; std::getline(in, part, ',');) out.push_back(part);
    return out;
}

// A sweep probe's run: its own end, each read in "OK !" or "エラー", a read that worked once
// working again, and a copy either made (and served) or refused with exactly one beep.
void expectSweepEnd(const ProbeRun& run, int reopens) {
    ASSERT_TRUE(run.exited) << "ended by signal " << run.code << ":\n" << run.output;
    ASSERT_EQ(0, run.code) << run.output;
    const std::string open = run.field("open");
    ASSERT_TRUE(open == "ok" || open == "error") << run.output;
    const std::vector<std::string> again = splitCommas(run.field("reopens"));
    ASSERT_EQ(static_cast<std::size_t>(reopens), again.size()) << run.output;
    int errors = open == "error" ? 1 : 0;
    for (const std::string& r : again) {
        ASSERT_TRUE(r == "ok" || r == "error") << run.output;
        // The text being replaced is counted as freed: what opened once opens again.
        if (open == "ok") {
            EXPECT_EQ("ok", r) << run.output;
        }
        errors += r == "error" ? 1 : 0;
    }
    const std::string copy = run.field("copy");
    const std::string serve = run.field("serve");
    int refusals = 0;
    if (open == "ok" && !copy.empty()) {
        EXPECT_TRUE(copy == "ok" || copy == "refused") << run.output;
        refusals += copy == "refused" ? 1 : 0;
        if (copy == "ok") {
            EXPECT_TRUE(serve == "ok" || serve == "refused") << run.output;
            refusals += serve == "refused" ? 1 : 0;
        }
    }
    // One beep for each read in "エラー" and for each refusal, no more.
    EXPECT_EQ(errors + refusals, run.number("beeps")) << run.output;
}

TEST_F(Limits, ReopensUnderAnAddressSpaceLimitOpenWhatTheFirstOpenDid) {
    if (kAddressSanitizer)
        GTEST_SKIP()
            << "AddressSanitizer reserves terabytes of address space: no limit leaves it room";
    const ProbeRun unlimited = runProbe(file_);
    ASSERT_EQ("ok", unlimited.field("status")) << unlimited.output;
    const std::uint64_t base =
        static_cast<std::uint64_t>(unlimited.number("empty_window_vm_kb")) * 1024;
    struct Case {
        const char* name;
        double sizes;  // the limit is base + sizes * the file's size
    };
    const Case cases[] = {{"below the text", 0.8},           {"about the text", 1.3},
                          {"the text and its room", 2.0},    {"the text and a copy", 4.0},
                          {"the text, a copy, served", 8.0}, {"ample", 40.0}};
    bool openedBefore = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto limit = static_cast<rlim_t>(static_cast<double>(base) + c.sizes * kBytes);
        const ProbeRun run = runSweepProbe(file_, 3, true, [limit] {
            const rlimit l{limit, limit};
            return ::setrlimit(RLIMIT_AS, &l) == 0;
        });
        std::printf("  RLIMIT_AS %6llu MiB (%s): %s\n",
                    static_cast<unsigned long long>(limit >> 20), c.name, sweepLine(run).c_str());
        expectSweepEnd(run, 3);
        // A file that opens at a limit opens at every larger one.
        if (openedBefore) {
            EXPECT_EQ("ok", run.field("open")) << run.output;
        }
        openedBefore = openedBefore || run.field("open") == "ok";
    }
    EXPECT_TRUE(openedBefore);
}

TEST_F(Limits, AMemoryCgroupCopyIsMadeAndServedOrRefusedWithOneBeepAndReopensStayOpen) {
    // Each probe runs in a group of its own: a process that has just ended is still being
    // uncharged from its group for a while after it is reaped (tens of megabytes under load), and
    // the next probe in the same group would start with that much less room.
    const std::string name = "pelora-limits-copy-" + std::to_string(::getpid());
    std::uint64_t used = 0;
    {
        Cgroup group("memory", name + "-window");
        if (!group.ok()) GTEST_SKIP() << "no memory cgroup to run in: " << group.why();
        group.prepare();
        // What the probe holds with its window up, measured once in a group without a limit.
        ASSERT_TRUE(group.set(group.v2() ? "memory.max" : "memory.limit_in_bytes",
                              group.v2() ? "max" : "-1"));
        const ProbeRun measured = runProbe(
            file_, [&group] { return group.join(); },
            [&](long) {
                used = group.read(group.v2() ? "memory.current" : "memory.usage_in_bytes");
            });
        ASSERT_EQ("ok", measured.field("status")) << measured.output;
        ASSERT_GT(used, 0u);
    }
    struct Case {
        const char* name;
        double sizes;        // the limit is what the window holds + sizes * the file
        const char* expect;  // the copy's outcome, or nullptr for either
    };
    const Case cases[] = {
        {"room for the text, not for a copy", 1.8, "refused"},
        {"room for a copy about", 3.5, nullptr},
        {"room for a copy, not for serving it", 5.0, nullptr},
        {"ample", 40.0, "ok"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cgroup group("memory", name + "-" + std::to_string(k++));
        ASSERT_TRUE(group.ok()) << group.why();
        group.prepare();
        const std::uint64_t limit = used + static_cast<std::uint64_t>(c.sizes * kBytes);
        ASSERT_TRUE(
            group.set(group.v2() ? "memory.max" : "memory.limit_in_bytes", std::to_string(limit)));
        const ProbeRun run = runSweepProbe(file_, 2, true, [&group] { return group.join(); });
        std::printf("  memory limit %llu MiB (%s): %s\n",
                    static_cast<unsigned long long>(limit >> 20), c.name, sweepLine(run).c_str());
        expectSweepEnd(run, 2);
        EXPECT_EQ("ok", run.field("open")) << run.output;
        if (c.expect) {
            EXPECT_EQ(c.expect, run.field("copy")) << run.output;
        }
    }
}

TEST_F(Limits, StartUpUnderATightAddressSpaceEndsInAStatusOrACleanExit) {
    if (kAddressSanitizer)
        GTEST_SKIP()
            << "AddressSanitizer reserves terabytes of address space: no limit leaves it room";
    const std::string small =
        QFile::encodeName(dir_.write(QStringLiteral("small.log"), "hello\n")).toStdString();
    // From limits where Qt cannot even start to the 430-500 MiB where it once aborted.
    for (const unsigned mib : {80u, 100u, 120u, 160u, 200u, 430u, 450u, 470u, 500u}) {
        SCOPED_TRACE(mib);
        const rlim_t limit = rlim_t{mib} << 20;
        const ProbeRun run = runSweepProbe(small, 1, false, [limit] {
            const rlimit l{limit, limit};
            return ::setrlimit(RLIMIT_AS, &l) == 0;
        });
        std::printf("  start-up at RLIMIT_AS %u MiB: exit %d%s %s\n", mib, run.code,
                    run.exited ? "" : " (signal)", run.field("open").c_str());
        ASSERT_TRUE(run.exited) << "ended by signal " << run.code << ":\n" << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("terminate called")) << run.output;
        if (run.code == 1) {
            // The program could not go on: it says so.
            EXPECT_NE(std::string::npos, run.output.find("pelora: ")) << run.output;
        } else {
            EXPECT_EQ(0, run.code) << run.output;
            expectSweepEnd(run, 1);
        }
    }
}

TEST_F(Limits, WithoutAThreadToStartTheProgramEndsWithItsMessage) {
    Cgroup group("pids", "pelora-limits-start-" + std::to_string(::getpid()));
    if (!group.ok()) GTEST_SKIP() << "no pids cgroup to limit threads in: " << group.why();
    group.prepare();
    const std::string small =
        QFile::encodeName(dir_.write(QStringLiteral("small.log"), "hello\n")).toStdString();
    // The process itself takes the first; with one more, the threads Qt waits on at start-up
    // (its display connection, D-Bus, a drawing thread) still cannot all start.
    for (const int limit : {1, 2}) {
        SCOPED_TRACE(limit);
        ASSERT_TRUE(group.set("pids.max", std::to_string(limit)));
        const ProbeRun run = runCommand({PELORA_PROGRAM, small}, [&group] { return group.join(); });
        std::printf("  pids.max %d: exit %d%s\n", limit, run.code, run.exited ? "" : " (signal)");
        ASSERT_TRUE(run.exited) << "ended by signal " << run.code << ":\n" << run.output;
        EXPECT_EQ(1, run.code) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("pelora: no thread can be started"))
            << run.output;
    }
    group.set("pids.max", "max");
}

}  // namespace
