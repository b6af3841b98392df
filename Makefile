# make run  : install what is missing, build, run the host program on the sample content
# make test : install what is missing, build the tests with ASan+UBSan, run them all in parallel
# make bench: install what is missing, build the benchmarks in Release, run them one by one and
#             check their figures against bench/goals.txt
# make fuzz : install what is missing, build the fuzz targets (clang, libFuzzer, ASan+UBSan) and run
#             each over its corpus; FUZZ_SECONDS=N fuzzes each target N seconds more
JOBS ?= $(shell nproc)
BUILD_RUN  ?= build/release
BUILD_TEST ?= build/test
BUILD_TSAN ?= build/tsan
BUILD_BENCH ?= build/bench
BUILD_FUZZ ?= build/fuzz
FUZZ_SECONDS ?= 0

.PHONY: deps run test tsan bench fuzz clean

deps:
	@bash scripts/install-deps.sh

$(BUILD_RUN)/build.ninja: | deps
	cmake -S . -B $(BUILD_RUN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAR_TESTS=OFF

run: deps $(BUILD_RUN)/build.ninja
	cmake --build $(BUILD_RUN) -j $(JOBS)
	bash scripts/run-sample.sh $(BUILD_RUN)

test: deps
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSAR_SANITIZE=ON -DTESSAR_TESTS=ON -DTESSAR_BENCH=ON
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The threaded socket tests again under ThreadSanitizer.
TSAN_TARGETS ?= tessar_platform_socket_tests
tsan: deps
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSAR_TSAN=ON -DTESSAR_TESTS=ON
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(BUILD_TSAN) && ctest --output-on-failure -j $(JOBS) --timeout 300 -L tsan

bench: deps
	cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAR_TESTS=OFF -DTESSAR_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	bash scripts/run-bench.sh $(BUILD_BENCH)

fuzz: deps
	BUILD_FUZZ=$(BUILD_FUZZ) JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/fuzz.sh

clean:
	rm -rf build
