# make demo    builds an optimised build and runs the main program on a bundled example
# make check   builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
#              then (with clang) each fuzz target for SMOKE_SECONDS on its seeds
# make fuzz    runs each fuzz target for FUZZ_SECONDS (or FUZZ_RUNS executions, if set, whichever
#              comes first), growing its corpus in build/fuzz/corpus/
# make package builds the Debian packages mcsched and libmcsched-dev in build/release and inspects them
# make bench   builds the optimised build and prints the whole-process timing table
JOBS ?= 2
FUZZ_SECONDS ?= 60
SMOKE_SECONDS ?= 4

.PHONY: demo check package bench setup build-release build-check build-fuzz fuzz fuzz-smoke clean

setup:
	@bash scripts/setup.sh

build-release: setup
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DMCS_TESTS=OFF
	cmake --build build/release -j$(JOBS)

build-check: setup
	cmake -S . -B build/check -DCMAKE_BUILD_TYPE=Debug -DMCS_SANITIZE=ON
	cmake --build build/check -j$(JOBS)

demo: build-release
	@bash scripts/demo.sh build/release

check: build-check
	cd build/check && ctest --output-on-failure -j$(JOBS)
	@$(MAKE) --no-print-directory fuzz-smoke

# The fuzz targets need clang with libFuzzer; without clang the smoke test is
# skipped and `make fuzz` fails.
build-fuzz: setup
	@command -v clang++ >/dev/null || { echo "clang++ not found: no fuzz targets"; exit 1; }
	cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMCS_TESTS=OFF -DMCS_FUZZ=ON
	cmake --build build/fuzz -j$(JOBS) --target fuzz_targets

fuzz: build-fuzz
	bash fuzz/run.sh $(if $(FUZZ_RUNS),--runs $(FUZZ_RUNS)) build/fuzz $(FUZZ_SECONDS)

fuzz-smoke:
	@if command -v clang++ >/dev/null; then \
	    $(MAKE) --no-print-directory build-fuzz && bash fuzz/run.sh --smoke build/fuzz $(SMOKE_SECONDS); \
	else echo "clang++ not found: fuzz smoke test skipped"; fi

package: build-release
	cd build/release && cpack -G DEB
	bash tests/package/check_deb.sh build/release .

bench: build-release
	@bash bench/perf_table.sh build/release

clean:
	rm -rf build
