# The two commands a newcomer needs: `make run` and `make test`.
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=
GEN     := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps deps-run configure build run test test-sanitize test-tsan test-kill fuzz fuzz-ci bench format-check clean

all: build

# `make run` installs only what building and running need (the windowed
# LibreOffice Calc included); everything else adds the test set.
deps:
	@./scripts/install-deps.sh test
deps-run:
	@./scripts/install-deps.sh run

$(BUILD)/CMakeCache.txt:
	@$(MAKE) --no-print-directory deps
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: $(BUILD)/CMakeCache.txt

# The program runs only from a folder no one else can change (a umask of 002
# would leave it group-writable).
build: deps configure
	cmake -S . -B $(BUILD) -DMB_BUILD_TESTS=ON -DMB_BUILD_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	chmod go-w $(BUILD)/bin

# Without the test set the build leaves the tests and benchmarks out.
run: deps-run
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMB_BUILD_TESTS=OFF -DMB_BUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	chmod go-w $(BUILD)/bin
	./$(BUILD)/bin/mb $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

# The whole suite under AddressSanitizer + UndefinedBehaviorSanitizer.
test-sanitize:
	@$(MAKE) --no-print-directory test BUILD=build-asan \
	  CMAKE_FLAGS="-DMB_SANITIZE=address,undefined -DMB_BUILD_BENCH=OFF"

# Each store killed at 2,000 random moments of a run of commands (the suites
# kill at 20), then every file checked: the text files old or new, the
# MetaStock folders old or new with MASTER and EMASTER in step.
KILL_TRIALS ?= 2000
test-kill: build
	MB_KILL_TRIALS=$(KILL_TRIALS) ./$(BUILD)/tests/test_textstore_crash --gtest_filter='TextKill.*'
	MB_KILL_TRIALS=$(KILL_TRIALS) ./$(BUILD)/tests/test_metastock_crash --gtest_filter='MsKill.*'

# The concurrency tests under ThreadSanitizer.
test-tsan:
	@$(MAKE) --no-print-directory configure BUILD=build-tsan \
	  CMAKE_FLAGS="-DMB_SANITIZE=thread -DMB_BUILD_BENCH=OFF"
	cmake --build build-tsan -j $(JOBS) --target mb_concurrency_tests
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -L concurrency

# libFuzzer targets, built with clang; fuzz-ci runs each for FUZZ_SECONDS.
FUZZ_SECONDS ?= 10
fuzz: deps
	cmake -S . -B build-fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMB_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)

fuzz-ci: fuzz
	./scripts/run-fuzzers.sh build-fuzz/fuzz $(FUZZ_SECONDS)

# The code keeps the style of .clang-format (clang-format 14).
format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

bench: build
	./scripts/run-benchmarks.sh $(BUILD)/bench

clean:
	rm -rf build build-asan build-tsan build-fuzz
