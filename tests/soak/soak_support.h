#pragma once

// What the soak runs share: a tree of files that changes under the program, a file system that
// counts the reads it serves, the program's invariants, and the loop of random actions.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "program_fixture.h"

namespace pelora::test::soak {

using Rng = std::mt19937;

// The real file system, counting the whole-file reads it serves and how they ended.
class WatchedFileSystem final : public platform::FileSystem {
  public:
    explicit WatchedFileSystem(std::unique_ptr<platform::FileSystem> inner)
        : inner_(std::move(inner)) {}

    int reads = 0;
    int failedReads = 0;
    bool lastReadOk = false;
    // Folders the folder list could not show (it beeps and stays where it was).
    int failedFolderListings = 0;

    std::vector<platform::Drive> drives() override { return inner_->drives(); }
    QString driveOf(const QString& path) override { return inner_->driveOf(path); }
    QString currentFolderOf(const QString& root) override { return inner_->currentFolderOf(root); }
    void setCurrentFolderOf(const QString& root, const QString& folder) override {
        inner_->setCurrentFolderOf(root, folder);
    }
    QString currentDrive() override { return inner_->currentDrive(); }
    QString currentFolder() override { return inner_->currentFolder(); }
    bool changeDrive(const QString& root) override { return inner_->changeDrive(root); }
    platform::Listing listFolders(const QString& path, bool hidden) override {
        platform::Listing l = inner_->listFolders(path, hidden);
        if (!l.ok) ++failedFolderListings;
        return l;
    }
    platform::Listing listFiles(const QString& path, const QString& patterns,
                                const platform::FileAttributes& a) override {
        return inner_->listFiles(path, patterns, a);
    }
    bool isReadableFolder(const QString& path) override { return inner_->isReadableFolder(path); }
    QString resolvePath(const QString& path) override { return inner_->resolvePath(path); }
    std::optional<std::int64_t> fileLength(const QString& path) override {
        return inner_->fileLength(path);
    }
    std::optional<QDateTime> lastModified(const QString& path) override {
        return inner_->lastModified(path);
    }
    platform::ReadResult readWhole(const QString& path,
                                   platform::ReadObserver* observer = nullptr) override {
        platform::ReadResult r = inner_->readWhole(path, observer);
        ++reads;
        if (!r.ok()) ++failedReads;
        lastReadOk = r.ok();
        return r;
    }

  private:
    std::unique_ptr<platform::FileSystem> inner_;
};

// Shift-JIS log lines (kanji, half-width katakana, NEC extensions, CR LF) of about size bytes,
// with now and then a byte that is not text.
QByteArray sjisLog(Rng& rng, std::size_t size);

// Writes bytes to path (escaped name bytes allowed), replacing what is there.
void writeFile(const QString& path, const QByteArray& bytes);
// Removes whatever path names (file, link, FIFO, folder with its content).
void removeEntry(const QString& path);
// The whole content of a file as a reader sees it now; empty when it cannot be read.
QByteArray contentOf(const QString& path);

// Two volumes of logs, normal and odd entries, and a third volume that does not exist. The
// mutations are what other programs do to files a person is looking at.
class SoakTree {
  public:
    SoakTree(QString root, QString volume);
    void build(Rng& rng);
    // One change to a file or folder; returns what it did.
    std::string mutate(Rng& rng);
    std::vector<platform::Drive> drives() const;
    const QString& root() const { return root_; }
    const QString& volume() const { return volume_; }
    const QString& missing() const { return missing_; }
    bool contains(const QString& path) const;

  private:
    QString root_, volume_, missing_;
    std::vector<QString> changing_;  // files that the mutations rewrite, grow, cut and swap
    std::vector<QString> folders_;   // folders that the mutations remove and make again
};

// Open file descriptors of this process, and those among them that name a path under one of
// the roots (an empty root: every one).
int openDescriptors();
std::vector<std::string> descriptorsUnder(const std::vector<QString>& roots);

// Collects the warnings Qt logs while it lives; the toolkit logs every error no handler trapped.
class WarningTrap {
  public:
    WarningTrap();
    ~WarningTrap();
    // Messages that are no fault of the program (those of the test tools).
    std::function<bool(const std::string&)> ignore;
    WarningTrap(const WarningTrap&) = delete;
    WarningTrap& operator=(const WarningTrap&) = delete;
    std::vector<std::string> take();
};

using Problems = std::vector<std::string>;

// The program and the fakes and tree around it.
struct World {
    Program& program;
    WatchedFileSystem& files;
    RecordingBeeper& beeper;
    RecordingMessageBoxes& messages;
    RecordingClipboard& clipboard;
    SoakTree& tree;
};

// The counters that an action moves.
struct Counters {
    int beeps, messages, clips, reads, failedReads, failedFolderListings;
    static Counters of(const World& w);
};

// What must hold after every action, whatever it was.
void checkInvariants(const World& w, const Counters& before, Problems& out);
// Every property of the main and help windows and the module, as text, to show that an action
// changed nothing.
QString describe(const World& w);

// Successful reads whose text checkInvariants compared with glibc iconv's CP932 so far, and the
// bytes iconv converted in them.
struct IconvChecks {
    int reads = 0;
    std::size_t bytes = 0;
};
const IconvChecks& iconvChecks();

// What a selection must have shown: the full path and the size or time stamp of that file now.
void checkSelection(const World& w, Problems& out);

enum class On { Form1, Form2, Form3, Time };

struct Action {
    std::string name;
    int weight;
    On on;
    std::function<bool()> possible;
    std::function<void(Problems&)> run;
    // The action ends the program: it checks that itself, instead of the invariants.
    bool ends = false;
};

// Runs count random actions from a fixed seed over the world, with a mutation of the tree now
// and then, and checks after each one; reports the seed, the index and the recent history at the
// first action that breaks something, and stops there. extra adds checks of its own.
class Runner {
  public:
    // Count: no action may leave a descriptor open. TreeOnly: none may stay open on a file of the
    // tree; the toolkit's own (event descriptors of threads it starts lazily) may come and go.
    enum class Descriptors { Count, TreeOnly };
    Runner(World& world, std::uint32_t seed, Descriptors d = Descriptors::Count)
        : world_(world), seed_(seed), rng_(seed), descriptors_(d) {}
    // False when a check failed (the failure is already reported).
    bool run(std::vector<Action>& actions, int count, const std::function<void(Problems&)>& extra);
    // Runs one named action with the same checks (the setup before the end, the exit).
    bool step(Action& action, const std::function<void(Problems&)>& extra);
    int done() const { return index_; }
    int mutations() const { return mutations_; }
    // How often each action ran, by name.
    const std::map<std::string, int>& ran() const { return ran_; }
    WarningTrap& warnings() { return warnings_; }
    std::uint32_t seed() const { return seed_; }
    Program& program() const { return world_.program; }
    Rng& random() { return rng_; }
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  private:
    World& world_;
    std::uint32_t seed_;
    Rng rng_;
    Descriptors descriptors_;
    int index_ = 0;
    int mutations_ = 0;
    std::map<std::string, int> ran_;
    std::vector<std::string> history_;
    WarningTrap warnings_;
};

// What the actions of both soaks share: a failed check noted, the conditions they run under.
inline void expect(Problems& p, bool ok, const std::string& what) {
    if (!ok) p.push_back(what);
}
inline bool always() { return true; }
// After a copy: the clipboard took the selection, or nothing when none was made.
inline void expectCopied(Problems& p, const RecordingClipboard& clipboard, qsizetype clipsBefore,
                         const QString& selection) {
    if (selection.isEmpty())
        expect(p, clipboard.texts.size() == clipsBefore,
               "copy with nothing selected reached the clipboard");
    else
        expect(p, clipboard.texts.size() == clipsBefore + 1 && clipboard.texts.back() == selection,
               "the clipboard did not get the selection");
}
// The program runs and its main window is neither minimised nor gone.
bool mainWindowNormal(Program& program);
bool aboutOpen(Program& program);
// Runs the named actions that bring the program back to where a person can exit (OK on the
// about window, restore), with the run's checks; false when one failed.
bool backToWhereAPersonCanExit(Runner& r, std::vector<Action>& actions,
                               const std::function<void(Problems&)>& extra);

// A program over the soak tree and its drives, whose file system counts its reads.
class SoakProgramTest : public ProgramTest {
  protected:
    SoakProgramTest();
    World world() { return {*program, *watched, beeper, messages, clipboard, tree}; }

    TempDir volume;
    SoakTree tree{dir.path(), volume.path()};
    WatchedFileSystem* watched = nullptr;
};

// The seed and action count, which PELORA_SOAK_SEED and PELORA_SOAK_ACTIONS may replace when a
// person explores further.
std::uint32_t seedOr(std::uint32_t fixed);
int countOr(int fixed);

}  // namespace pelora::test::soak
