#include "as_nobody.h"

namespace pelora::test {

// Windows has no user to become for a moment: the steps that need it are skipped.
AsNobody runAsNobody(const std::function<bool()>&) { return AsNobody::CannotDrop; }

}  // namespace pelora::test
