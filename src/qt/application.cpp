#include "qt/application.h"

#include <sys/resource.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>

namespace pelora::qt {
namespace {

// Written without allocating: no memory may be left to format anything.
constexpr char kNoMemory[] =
    "pelora: メモリが足りないため終了します / out of memory, the program ends\n";
constexpr char kNoThread[] = "pelora: no thread can be started to draw the window\n";
constexpr char kFailed[] = "pelora: 処理を続けられないため終了します / the program cannot go on\n";

void say(const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, size);
        if (n <= 0) return;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}

template <std::size_t N>
void say(const char (&text)[N]) {
    say(text, N - 1);
}

}  // namespace

void endForFailure() noexcept {
    const std::exception_ptr failure = std::current_exception();
    // A termination with no exception behind it is a fault in the program: kept as an abort, so
    // that it leaves a core to look at.
    if (!failure) std::abort();
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        say(kNoMemory);
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::resource_unavailable_try_again)
            say(kNoThread);
        else
            say(kFailed);
    } catch (...) {
        say(kFailed);
    }
    std::_Exit(1);
}

void limitMallocArenas() {
#if defined(__GLIBC__)
    static const bool once = [] {
        // A person's own MALLOC_ARENA_MAX stands.
        if (std::getenv("MALLOC_ARENA_MAX")) return true;
        // An arena is 64 MiB of address space, made when a thread first allocates and a range
        // that large can be mapped. Under an address-space limit that is once a text has been
        // let go: the arena takes the room the text left, and the next read of the same file no
        // longer fits. Under a limit all threads share the first arena.
        rlimit as{};
        rlimit data{};
        const bool limited =
            (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) ||
            (::getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY);
        ::mallopt(M_ARENA_MAX, limited ? 1 : 2);
        return true;
    }();
    (void)once;
#endif
}

namespace {

int& beforeQt(int& argc) {
    limitMallocArenas();
    return argc;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(beforeQt(argc), argv) {
    // An exception that no handler took ends here, not in Qt's own abort.
    std::set_terminate(endForFailure);
}

}  // namespace pelora::qt
