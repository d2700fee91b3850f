# Entry points: `make test` installs dependencies, builds (warnings as errors) and runs the whole
# suite. BUILD_TYPE=Release|Debug|RelWithDebInfo, SANITIZE=ON for ASan+UBSan, SHARED=ON for shared
# project libraries (the default under the sanitizers, whose static copies in every test program
# would fill tens of gigabytes).
BUILD ?= build
SANITIZE ?= OFF
SHARED ?= $(SANITIZE)
BUILD_TYPE ?= RelWithDebInfo
# Sanitizer builds of the server-heavy tests take up to ~2 GB a compiler; cap jobs by memory too.
JOBS ?= $(shell echo $$(( $$(nproc) < $$(awk '/MemAvailable/{print int($$2/2097152)}' /proc/meminfo) ? $$(nproc) : $$(awk '/MemAvailable/{print int($$2/2097152)}' /proc/meminfo) )) | awk '{print ($$1<1)?1:$$1}')

.PHONY: deps configure build test boot bench fuzz format clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKORVO_SANITIZE=$(SANITIZE) -DKORVO_SHARED_LIBS=$(SHARED) -DKORVO_WERROR=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The main program on its embedded default: the sample package from a local server on loopback.
# Pass options with BOOT_ARGS, e.g. make boot BOOT_ARGS="--platform android".
boot: configure
	cmake --build $(BUILD) -j $(JOBS) --target korvo-boot
	$(BUILD)/apps/korvo-boot/korvo-boot $(BOOT_ARGS)

bench: build
	bash scripts/run-benchmarks.sh $(BUILD)

# libFuzzer runs of every harness (clang, sanitizers), FUZZ_TIME seconds each; CI only replays the
# checked-in corpus (fuzz/corpus/<name>) as part of the tests.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
fuzz:
	bash scripts/install-deps.sh --fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DKORVO_FUZZ=ON -DKORVO_SANITIZE=ON -DKORVO_BENCH=OFF
	bash scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_TIME) $(JOBS)

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
