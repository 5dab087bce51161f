# Set-up and everyday commands. See README.md.
JOBS ?= $(shell nproc)
DEBUG_DIR := build/debug
RELEASE_DIR := build/release
FUZZ_DIR := build/fuzz
PACKAGE_DIR := build/package
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local
DESTDIR ?=
# What `make test` runs of each fuzz target after replaying its corpus: fixed, so that a tree's
# result never depends on what a random search happens to find.
FUZZ_RUNS ?= 50000
FUZZ_SEED ?= 1
# Every build uses the compiler the tests and the fuzz targets need, so the program that ships is
# the program that was tested.
CXX_COMPILER := clang++-16

.PHONY: run test bench deps format format-check lint fuzz install package

run: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_CXX_COMPILER=$(CXX_COMPILER) -DCMAKE_BUILD_TYPE=Release -DTALLYHOUR_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target tallyhour
	$(RELEASE_DIR)/shell/tallyhour

# The sanitizer build, compiled once for everything `make test` runs: the test programs, the fuzz
# targets (the libraries carry their coverage feedback) and clang-tidy's compile database.
TEST_CONFIG := -DCMAKE_CXX_COMPILER=$(CXX_COMPILER) -DCMAKE_BUILD_TYPE=Debug -DTALLYHOUR_SANITIZE=ON \
  -DTALLYHOUR_FUZZ=ON -DTALLYHOUR_LINT=ON -DTALLYHOUR_FUZZ_RUNS=$(FUZZ_RUNS) -DTALLYHOUR_FUZZ_SEED=$(FUZZ_SEED)

# The unit tests, the scenario files, the fuzz replays and clang-tidy are tests of one suite, which
# ctest runs side by side on every core, longest first.
test: deps format-check
	cmake -S . -B $(DEBUG_DIR) $(TEST_CONFIG)
	cmake --build $(DEBUG_DIR) -j $(JOBS)
	cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS)
	@cat $(DEBUG_DIR)/tests/fuzz/*.figures

# clang-tidy (.clang-tidy) over the program's own sources and the [[nodiscard]] rule for Results.
lint: deps
	cmake -S . -B $(DEBUG_DIR) $(TEST_CONFIG)
	cmake --build $(DEBUG_DIR) -j $(JOBS)
	cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS) -L lint

bench: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_CXX_COMPILER=$(CXX_COMPILER) -DCMAKE_BUILD_TYPE=Release -DTALLYHOUR_BENCH=ON -DTALLYHOUR_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	@for program in $(RELEASE_DIR)/bench/bm_*; do echo "== $$program"; \
	  TALLYHOUR_BINARY=$(RELEASE_DIR)/shell/tallyhour xvfb-run -a -s "-screen 0 1920x1080x24" $$program || exit 1; done
	@echo "== page timings"
	TALLYHOUR_BINARY=$(RELEASE_DIR)/shell/tallyhour TALLYHOUR_PREPARE_FOLDER=$(RELEASE_DIR)/bench/prepare_data_folder \
	  xvfb-run -a -s "-screen 0 1920x1080x24" node --test bench/page_timing.mjs

# The program, its desktop entry, icons and metadata under $(PREFIX), inside $(DESTDIR) when given.
install: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_CXX_COMPILER=$(CXX_COMPILER) -DCMAKE_BUILD_TYPE=Release -DTALLYHOUR_TESTS=OFF -DTALLYHOUR_BENCH=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR)

# A Debian package from the same install rules, built with Debian's hardening flags and checked by
# lintian; it lands in build/package.
package: deps
	cmake -S . -B $(PACKAGE_DIR) -DCMAKE_CXX_COMPILER=$(CXX_COMPILER) -DCMAKE_BUILD_TYPE=Release -DTALLYHOUR_TESTS=OFF -DTALLYHOUR_BENCH=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr \
	  "-DCMAKE_CXX_FLAGS=$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cd $(PACKAGE_DIR) && cpack -G DEB
	lintian --fail-on error $(PACKAGE_DIR)/tallyhour_*.deb

# Searches for new inputs in an optimised build of its own, which is faster at it.
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=$(CXX_COMPILER) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTALLYHOUR_SANITIZE=ON -DTALLYHOUR_FUZZ=ON -DTALLYHOUR_TESTS=OFF -DTALLYHOUR_SHELL=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	tools/run-fuzzers.sh $(FUZZ_DIR)/tests/fuzz explore $(FUZZ_SECONDS)

deps:
	@tools/install-deps.sh

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

format-check: deps
	git ls-files '*.cpp' '*.hpp' | xargs -r clang-format --dry-run --Werror
