# The commands of the project:
#   make demo      builds quvix and tosses the demo station's inbound (examples/demo)
#   make test      builds everything and runs every test, normally and under ASan+UBSan,
#                  builds the Release configuration and runs the fuzz targets for a bounded
#                  time (FUZZ_SECONDS each) when clang is present
#   make install   installs quvix, kelpa, the manual pages and the examples (PREFIX, DESTDIR)
#   make package   builds the Debian package build/quvix_<version>_<arch>.deb
# Each installs the Debian packages it needs when they are missing (scripts/install-deps.sh);
# install and package ask only for what the build needs, not for the tests' peers and tools.
# Build output goes to log files in the build directories and is shown when a step fails.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
RELEASE_BUILD ?= build-release
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
DEMO_DIR ?= demo-station
PREFIX ?= /usr/local
DEPS ?= all
MAKEFLAGS += --no-print-directory
QUIET := scripts/quiet-run
# The count of tests a ctest log reports ("... out of 612").
tests_in = $$(sed -n 's/.* out of \([0-9][0-9]*\)$$/\1/p' $(1)/ctest.log)

.PHONY: all deps build build-asan build-release demo test test-normal test-asan test-fuzz check-layers \
	install package bench clean

all: build

deps:
	@scripts/install-deps.sh $(DEPS)

build: deps
	@$(QUIET) $(BUILD)/configure.log cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	@$(QUIET) $(BUILD)/build.log cmake --build $(BUILD) -j $(JOBS)
	@echo "built quvix and kelpa in $(BUILD)/"

build-asan: deps
	@$(QUIET) $(ASAN_BUILD)/configure.log \
	  cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUVIX_SANITIZE=ON
	@$(QUIET) $(ASAN_BUILD)/build.log cmake --build $(ASAN_BUILD) -j $(JOBS)
	@echo "built the ASan+UBSan build in $(ASAN_BUILD)/"

demo: build
	@examples/demo/run.sh $(CURDIR)/$(BUILD)/quvix $(CURDIR)/$(DEMO_DIR)
	@echo "make demo: the station is in $(DEMO_DIR)/, its log in $(DEMO_DIR)/quvix.log"

test-normal: build
	@$(QUIET) $(BUILD)/ctest.log ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@echo "normal build: $(call tests_in,$(BUILD)) tests passed"

test-asan: build-asan
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(QUIET) $(ASAN_BUILD)/ctest.log ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	@echo "ASan+UBSan build: $(call tests_in,$(ASAN_BUILD)) tests passed"

# The Release configuration (-O3) is built, not run: it catches code that builds only at the
# optimisation levels of the test builds.
build-release: deps
	@$(QUIET) $(RELEASE_BUILD)/configure.log cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release
	@$(QUIET) $(RELEASE_BUILD)/build.log cmake --build $(RELEASE_BUILD) -j $(JOBS)
	@echo "built the Release configuration in $(RELEASE_BUILD)/"

# The libFuzzer targets (tests/fuzz), FUZZ_SECONDS each, all at once; skipped without clang.
test-fuzz: deps
	@scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

check-layers:
	@scripts/check-layers >/dev/null

test: check-layers test-normal test-asan build-release test-fuzz
	@echo "make test: all passed, $(call tests_in,$(BUILD)) tests normally and" \
	  "$(call tests_in,$(ASAN_BUILD)) under ASan+UBSan; the Release build builds"

install package: DEPS = build

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	@$(QUIET) $(BUILD)/package.log cmake --build $(BUILD) --target package
	@echo "make package: $$(ls -t $(BUILD)/quvix_*.deb | head -n 1)"

bench: build
	bench/toss $(CURDIR)/$(BUILD)/quvix
	bench/announce $(CURDIR)/$(BUILD)/quvix
	bench/purge $(CURDIR)/$(BUILD)/quvix
	bench/mgr $(CURDIR)/$(BUILD)/quvix
	bench/hatch $(CURDIR)/$(BUILD)/quvix
	bench/filelist $(CURDIR)/$(BUILD)/quvix

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD) $(DEMO_DIR)
