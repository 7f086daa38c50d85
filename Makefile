# make demo    builds an optimised build and runs the main program on a bundled example
# make check   builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test
# make package builds the Debian packages mcsched and libmcsched-dev in build/release and inspects them
# make bench   builds the optimised build and prints the whole-process timing table
JOBS ?= 2

.PHONY: demo check package bench setup build-release build-check clean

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

package: build-release
	cd build/release && cpack -G DEB
	bash tests/package/check_deb.sh build/release .

bench: build-release
	@bash bench/perf_table.sh build/release

clean:
	rm -rf build
