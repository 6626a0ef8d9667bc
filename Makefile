# The two commands of the project:
#   make demo   builds quvix and tosses the demo station's inbound (examples/demo)
#   make test   builds everything and runs every test, normally and under ASan+UBSan, and
#               builds the Release configuration
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
RELEASE_BUILD ?= build-release
DEMO_DIR ?= demo-station

.PHONY: all deps build demo test test-normal test-asan build-release check-layers bench clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	examples/demo/run.sh $(CURDIR)/$(BUILD)/quvix $(CURDIR)/$(DEMO_DIR)

test-normal: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUVIX_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The Release configuration (-O3) is built, not run: it catches code that builds only at the
# optimisation levels of the test builds.
build-release: deps
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

check-layers:
	@scripts/check-layers >/dev/null

test: check-layers test-normal test-asan build-release

bench: build
	bench/toss $(CURDIR)/$(BUILD)/quvix
	bench/announce $(CURDIR)/$(BUILD)/quvix

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD) $(DEMO_DIR)
