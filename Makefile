# Zolterra: every target bootstraps the machine and builds first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
RELEASE_BUILD ?= build-release
JOBS       ?= $(shell nproc)
ARGS       ?=
FUZZ_SECONDS ?= 60

.PHONY: all bootstrap build build-asan run run-vnc test bench release install package fuzz clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: bootstrap
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZOLT_SANITIZE=ON -DZOLT_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

# Without a display the window cannot be shown here (a file given in ARGS is
# still decoded); run-vnc shows it through VNC.
run: build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ] && [ -z "$(ARGS)" ]; then \
	    echo "make run: no display here; 'make run-vnc' shows the window over VNC through an SSH tunnel"; \
	    exit 1; fi
	$(BUILD)/zoltwork $(ARGS)

run-vnc: build
	@scripts/run-vnc $(BUILD)/zoltwork $(ARGS)

# The tools the bootstrap installs must be there: a test that needs a missing
# one fails instead of skipping.
test: build build-asan
	ZOLT_REQUIRE_TOOLS=1 ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ZOLT_REQUIRE_TOOLS=1 ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	@$(FUZZ_CONFIGURE)
	@$(FUZZ_COMPILE)
	@for t in $(FUZZ_TARGETS); do \
	    $(FUZZ_BUILD)/fuzz/fuzz_$$t -timeout=20 fuzz/corpus_$$t/* >$(FUZZ_BUILD)/replay-$$t.log 2>&1 \
	        || { cat $(FUZZ_BUILD)/replay-$$t.log; echo "fuzz_$$t: a corpus file fails"; exit 1; }; \
	done; echo "fuzz: every corpus file replayed"
	@rm -rf $(FUZZ_BUILD)/test-corpus; pids=""; \
	for t in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_BUILD)/test-corpus/$$t; \
	    $(FUZZ_BUILD)/fuzz/fuzz_$$t -seed=1 -max_total_time=$(FUZZ_TEST_SECONDS) -timeout=20 \
	        -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/test-corpus/$$t fuzz/corpus_$$t \
	        >$(FUZZ_BUILD)/fuzz-$$t.log 2>&1 & pids="$$pids $$!"; \
	done; failed=0; set -- $(FUZZ_TARGETS); \
	for p in $$pids; do \
	    wait $$p || { tail -n 60 $(FUZZ_BUILD)/fuzz-$$1.log; echo "fuzz_$$1 failed"; failed=1; }; shift; \
	done; [ $$failed = 0 ] && echo "fuzz: $(FUZZ_TEST_SECONDS) s of each target found nothing"

bench: bootstrap
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOLT_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/bench/zolt_bench
	@for s in bench/*.sh; do [ -f "$$s" ] && BUILD=$(BENCH_BUILD) sh "$$s" || exit 1; done

# What is installed and packaged: a Release build with Debian's hardening
# flags (debug information left out, as the files are stripped anyway).
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
RELEASE_CXXFLAGS = $(filter-out -g,$(shell $(BUILDFLAGS) CPPFLAGS) $(shell $(BUILDFLAGS) CXXFLAGS))
RELEASE_LDFLAGS = $(shell $(BUILDFLAGS) LDFLAGS)
release: bootstrap
	@cmake -S . -B $(RELEASE_BUILD) -G Ninja \
	    -DCMAKE_BUILD_TYPE=Release -DZOLT_TESTS=OFF -DZOLT_BENCH=OFF \
	    -DCMAKE_CXX_FLAGS="$(RELEASE_CXXFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(RELEASE_LDFLAGS)" >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)

# The folders an install or a package makes take their mode from the umask.
install: release
	umask 022 && cmake --install $(RELEASE_BUILD) --strip $(if $(PREFIX),--prefix $(PREFIX))

# Debian packages zolterra and zolterra-cli in $(RELEASE_BUILD)/packages.
package: release
	@rm -f $(RELEASE_BUILD)/packages/*.deb
	cd $(RELEASE_BUILD) && umask 022 && cpack -G DEB
	@ls $(RELEASE_BUILD)/packages/*.deb

# The fuzz targets (clang, libFuzzer, ASan/UBSan); fuzz/corpus_NAME is the
# checked-in corpus of fuzz_NAME.
FUZZ_TARGETS := decode profile
FUZZ_TEST_SECONDS ?= 30
FUZZ_CONFIGURE = cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_CXX_COMPILER=clang++ -DZOLT_FUZZ=ON -DZOLT_TESTS=OFF -DZOLT_BENCH=OFF >/dev/null
FUZZ_COMPILE = cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: bootstrap
	@$(FUZZ_CONFIGURE)
	@$(FUZZ_COMPILE)
	@for t in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_BUILD)/corpus-$$t; \
	    echo "fuzz_$$t for $(FUZZ_SECONDS) s"; \
	    $(FUZZ_BUILD)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$(FUZZ_BUILD)/ \
	        $(FUZZ_BUILD)/corpus-$$t fuzz/corpus_$$t || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(RELEASE_BUILD)
