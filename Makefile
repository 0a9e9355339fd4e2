# Two entry points for a fresh machine: `make demo` and `make test`.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_OPTS ?=

.PHONY: all build demo test asan clean deps

all: build

deps:
	@tools/deps.sh tmux

$(BUILD)/CMakeCache.txt:
	@tools/deps.sh tmux
	cmake -S . -B $(BUILD) $(CMAKE_OPTS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	@sh examples/demo.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	@tools/deps.sh tmux
	cmake -S . -B build-asan -DVX_SANITIZE=ON -DVX_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz
