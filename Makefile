# The two commands a person needs: `make run` starts the viewer, `make test` passes the tests.
# Both install what is missing first, so they work on a fresh Debian/Ubuntu machine.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test test-sanitize clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the viewer itself: the tests and benchmarks are built by `make test`.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target pelora
	$(BUILD)/src/app/pelora

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# A Debian package of the viewer, built by CPack into $(BUILD) (pelora_<version>_<arch>.deb).
.PHONY: package
package: build
	cd $(BUILD) && cpack -G DEB

# The same suite under AddressSanitizer, UBSan and LeakSanitizer.
test-sanitize:
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
	  $(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DPELORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)"

# libFuzzer targets under clang, 30 s each (fuzz/run SECONDS runs longer).
.PHONY: fuzz
fuzz: deps
	fuzz/run 30

# The static Qt for Windows that the cross build links, built once per machine into the cache
# (scripts/windows/build-qt prints where).
.PHONY: windows-qt
windows-qt:
	@scripts/windows/build-qt

# The Windows program, cross-built with mingw-w64 against that Qt: pelora.exe, the portable zip
# and the per-user installer, in $(WINDOWS_BUILD).
WINDOWS_BUILD ?= build-windows
.PHONY: windows test-windows
windows:
	@scripts/windows/configure $(WINDOWS_BUILD) $(CMAKE_FLAGS)
	nice cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target pelora pelora_zip pelora_installer

# The Windows suites and the Windows services' own tests under wine, on an Xvfb and a wine prefix
# of their own.
test-windows:
	PELORA_WINDOWS_CMAKE_FLAGS="$(CMAKE_FLAGS)" JOBS=$(JOBS) scripts/windows/test $(WINDOWS_BUILD)

clean:
	rm -rf build build-asan $(WINDOWS_BUILD)
