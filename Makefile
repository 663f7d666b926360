# The two front doors: `make run` and `make test`. Both install what is missing.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)

.PHONY: deps build run deb lint tidy check test test-core-asan test-fuzz test-package bench clean

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/shell/stowage

# The Debian package, cubbyhold_<version>_amd64.deb in $(BUILD), from the tree
# `build` made (packaging/package.cmake).
deb: build
	cd $(BUILD) && cpack -G DEB

# Biome and the formatters (scripts/lint.sh). clang-tidy (make tidy) reads the
# build's compile_commands.json and generated headers.
lint: build
	./scripts/lint.sh $(BUILD) $(JOBS)

# The same with clang-tidy-16 (.clang-tidy) over src/ and bench/.
tidy: build
	./scripts/lint.sh $(BUILD) $(JOBS) tidy

# The build and its suite: core, driver, shell, page, browser.
check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every test: the lint, the build's suite, then the core again under
# AddressSanitizer + UndefinedBehaviorSanitizer, then a few seconds of each fuzz
# target (docs/FUZZING.md), then the package installed into this machine and
# its program run (tests/package/package_test.sh).
test: lint check test-core-asan test-fuzz
	$(MAKE) test-package

test-core-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSTOWAGE_CORE_ONLY=ON -DSTOWAGE_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

test-fuzz: deps
	./fuzz/run.sh

test-package: deb
	xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp -noreset" tests/package/package_test.sh $(BUILD)

# Benchmarks print ratios against a floor measured in the same run (docs/BENCHMARKS.md):
# the core, the window beside a Chromium app window and a bare WebKitGTK window (the
# platform's floor), the items page at 100,000 items, its search and sort at 100,000, the
# spreadsheet import against the JSON one, the report's PDF from the window against Chromium's,
# the items page with a photo on every row against none.
bench: build
	./$(BUILD)/bench/stowage-core-bench --driver ./$(BUILD)/src/tools/driver/stowage-driver
	./$(BUILD)/bench/stowage-files-bench --items 1000 --photo-mb 3 --rounds 3
	xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp -noreset" bench/window_bench.sh $(BUILD) 10000 5
	xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp -noreset" bench/window_bench.sh $(BUILD) 100000 3
	cd ui && STOWAGE_BUILD=$(abspath $(BUILD)) node bench/items-answer.mjs 100000 7
	cd ui && node bench/find-sort.mjs 100000 7
	cd ui && STOWAGE_UI_DIST=$(abspath $(BUILD))/ui/dist node bench/photo-rows.mjs 10000 7
	cd ui && STOWAGE_BUILD=$(abspath $(BUILD)) node bench/csv-import.mjs 100000 5
	xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp -noreset" bench/report_bench.sh $(BUILD) 1000 3

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz ui/dist
