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

run: build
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

clean:
	rm -rf build build-asan
