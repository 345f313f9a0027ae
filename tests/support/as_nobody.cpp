/*
 * Forks a child that gives up root, runs the step there and passes the result back through its
 * exit status, which the parent turns into an AsNobody.
 */
#include "as_nobody.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelora::test {

AsNobody runAsNobody(const std::function<bool()>& step) {
    constexpr int kCannotDrop = 2;
    const pid_t child = ::fork();
    if (child < 0) return AsNobody::CannotDrop;
    if (child == 0) {
        (void)::setgroups(0, nullptr);
        // Group before user: once the uid is dropped, setgid would be refused.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(kCannotDrop);
        ::_exit(step() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return AsNobody::Failed;
    if (WEXITSTATUS(status) == kCannotDrop) return AsNobody::CannotDrop;
    return WEXITSTATUS(status) == 0 ? AsNobody::Passed : AsNobody::Failed;
}

}  // namespace pelora::test
