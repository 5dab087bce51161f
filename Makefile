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

.PHONY: run test bench deps format format-check lint fuzz fuzz-check fuzz-build install package

run: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTALLYHOUR_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target tallyhour
	$(RELEASE_DIR)/shell/tallyhour

test: deps format-check
	cmake -S . -B $(DEBUG_DIR) -DCMAKE_BUILD_TYPE=Debug -DTALLYHOUR_SANITIZE=ON
	cmake --build $(DEBUG_DIR) -j $(JOBS)
	$(MAKE) lint
	cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) fuzz-check

# The program's own sources through clang-tidy (.clang-tidy) and the [[nodiscard]] rule for Results.
# clang 16 parses libstdc++ 12's <expected> only when told that concepts are complete, as the fuzz
# build does.
lint:
	python3 tools/check-nodiscard.py core billing connectors shell plugins
	run-clang-tidy-16 -p $(DEBUG_DIR) -quiet -j $(JOBS) \
	  -extra-arg=-std=c++2b -extra-arg=-U__cpp_concepts -extra-arg=-D__cpp_concepts=202002L \
	  -extra-arg=-Wno-unknown-warning-option '^$(CURDIR)/(core|billing|shell|connectors|plugins)/.*\.cpp$$' > $(DEBUG_DIR)/tidy.log 2>&1 \
	  || { grep -E 'error:|warning:' -A3 $(DEBUG_DIR)/tidy.log; exit 1; }

bench: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTALLYHOUR_BENCH=ON -DTALLYHOUR_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	@for program in $(RELEASE_DIR)/bench/bm_*; do echo "== $$program"; \
	  TALLYHOUR_BINARY=$(RELEASE_DIR)/shell/tallyhour xvfb-run -a -s "-screen 0 1920x1080x24" $$program || exit 1; done
	@echo "== page timings"
	TALLYHOUR_BINARY=$(RELEASE_DIR)/shell/tallyhour TALLYHOUR_PREPARE_FOLDER=$(RELEASE_DIR)/bench/prepare_data_folder \
	  xvfb-run -a -s "-screen 0 1920x1080x24" node --test bench/page_timing.mjs

# The program, its desktop entry, icons and metadata under $(PREFIX), inside $(DESTDIR) when given.
install: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTALLYHOUR_TESTS=OFF -DTALLYHOUR_BENCH=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR)

# A Debian package from the same install rules, built with Debian's hardening flags and checked by
# lintian; it lands in build/package.
package: deps
	cmake -S . -B $(PACKAGE_DIR) -DCMAKE_BUILD_TYPE=Release -DTALLYHOUR_TESTS=OFF -DTALLYHOUR_BENCH=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr \
	  "-DCMAKE_CXX_FLAGS=$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cd $(PACKAGE_DIR) && cpack -G DEB
	lintian --fail-on error $(PACKAGE_DIR)/tallyhour_*.deb

fuzz: fuzz-build
	tools/run-fuzzers.sh $(FUZZ_DIR)/tests/fuzz explore $(FUZZ_SECONDS)

fuzz-check: fuzz-build
	tools/run-fuzzers.sh $(FUZZ_DIR)/tests/fuzz check $(FUZZ_RUNS) $(FUZZ_SEED)

fuzz-build: deps
	CXX=clang++-16 cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYHOUR_FUZZ=ON -DTALLYHOUR_TESTS=OFF -DTALLYHOUR_SHELL=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)

deps:
	@tools/install-deps.sh

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

format-check: deps
	git ls-files '*.cpp' '*.hpp' | xargs -r clang-format --dry-run --Werror
