#pragma once

// What the limit tests need to know of a sanitized build, in one place.

#include <cstdlib>
#include <string>

namespace pelora::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// The leak check at a sanitized probe's exit needs a thread of its own, which a thread limit may
// refuse; the probe's own end is what the limit tests look at, so probes started after this skip
// it.
inline void skipProbeExitLeakCheck() {
    if (!kAddressSanitizer) return;
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(given ? given : "");
    if (options.find("detect_leaks=0") != std::string::npos) return;
    ::setenv("ASAN_OPTIONS", (options + (options.empty() ? "" : ":") + "detect_leaks=0").c_str(),
             1);
}

}  // namespace pelora::test
