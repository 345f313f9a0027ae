#pragma once

// A ";"-separated wildcard list compiled once, so a listing does not re-split it per name.

#include <QString>
#include <string>
#include <vector>

namespace pelora::platform::detail {

class WildcardList {
  public:
    explicit WildcardList(const QString& patternList);
    bool matches(const QString& name) const;

  private:
    // Case-folded code points; each piece may carry a second form without its trailing ".*".
    std::vector<std::u32string> globs_;
};

}  // namespace pelora::platform::detail
