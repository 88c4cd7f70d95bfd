# The two everyday commands: `make test` and `make run`. Both install what they need first.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build test run asan-test bench clean

deps:
	scripts/install-deps

configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: deps
	$(MAKE) build
	scripts/run-tests $(BUILD)

run: deps
	$(MAKE) build
	scripts/run-demo $(BUILD)

# Tests under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of their own.
asan-test: deps
	$(MAKE) build BUILD=build-asan BUILD_TYPE=Debug CMAKE_FLAGS="-DPARLAVOX_SANITIZE=ON -DPARLAVOX_BUILD_BENCH=OFF"
	scripts/run-tests build-asan

bench: deps
	$(MAKE) build BUILD_TYPE=Release BUILD=build-bench
	ctest --test-dir build-bench -L bench --output-on-failure

clean:
	rm -rf build build-asan build-bench
