#pragma once

#include <stdexcept>

namespace pelora::tk {

// A run-time error a toolkit call raises, for a handler's error trap to catch.
class RuntimeError : public std::runtime_error {
  public:
    enum class Code { DeviceUnavailable = 68, FileNotFound = 53, PathNotFound = 76 };
    RuntimeError(Code code, const char* what) : std::runtime_error(what), code_(code) {}
    Code code() const { return code_; }

  private:
    Code code_;
};

}  // namespace pelora::tk
