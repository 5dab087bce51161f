# Set-up and everyday commands. See README.md.
JOBS ?= $(shell nproc)
DEBUG_DIR := build/debug
RELEASE_DIR := build/release
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60

.PHONY: run test bench deps format format-check fuzz

run: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTALLYHOUR_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target tallyhour
	$(RELEASE_DIR)/shell/tallyhour

test: deps format-check
	cmake -S . -B $(DEBUG_DIR) -DCMAKE_BUILD_TYPE=Debug -DTALLYHOUR_SANITIZE=ON
	cmake --build $(DEBUG_DIR) -j $(JOBS)
	cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) fuzz

bench: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTALLYHOUR_BENCH=ON -DTALLYHOUR_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	@for program in $(RELEASE_DIR)/bench/bm_*; do echo "== $$program"; \
	  TALLYHOUR_BINARY=$(RELEASE_DIR)/shell/tallyhour xvfb-run -a -s "-screen 0 1920x1080x24" $$program || exit 1; done
	@echo "== page timings"
	TALLYHOUR_BINARY=$(RELEASE_DIR)/shell/tallyhour TALLYHOUR_PREPARE_FOLDER=$(RELEASE_DIR)/bench/prepare_data_folder \
	  xvfb-run -a -s "-screen 0 1920x1080x24" node --test bench/page_timing.mjs

fuzz: deps
	CXX=clang++-16 cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYHOUR_FUZZ=ON -DTALLYHOUR_TESTS=OFF -DTALLYHOUR_SHELL=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	tools/run-fuzzers.sh $(FUZZ_DIR)/tests/fuzz $(FUZZ_SECONDS)

deps:
	@tools/install-deps.sh

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

format-check: deps
	git ls-files '*.cpp' '*.hpp' | xargs -r clang-format --dry-run --Werror
