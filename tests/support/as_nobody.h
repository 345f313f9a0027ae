#pragma once

#include <functional>

namespace pelora::test {

// How a step run as another user ended.
enum class AsNobody { Passed, Failed, CannotDrop };

// Root reads everything, so a test run by root sees a denial only from a child process that
// has become user and group 65534 ("nobody"): runs step there and says what it returned.
AsNobody runAsNobody(const std::function<bool()>& step);

}  // namespace pelora::test
