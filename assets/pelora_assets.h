// The program's pictures as Qt resources: ":/icon-32.png" (window icon, 16
// colours), ":/icon-48.png", ":/icon-64.png", ":/icon-128.png", ":/icon-256.png",
// ":/splash.png", ":/help.png" and ":/about.png".
//
// Linking the CMake target pelora_assets registers them before main() runs: Qt
// links the resource object file straight into the executable. Call
// peloraInitAssets() once (after or before creating the application object) all
// the same: it is what keeps the resources when the library is linked some other
// way, e.g. as a plain archive, where the linker would drop the unreferenced
// registration. Calling it more than once is harmless.
#pragma once

void peloraInitAssets();
