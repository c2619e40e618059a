# Volmar/Nexora development kit.
#   make demo     set up, build only what the demo runs (kestrelx, volide, volsim,
#                 volrun), compile the example programs and run them on the virtual
#                 module, then show what to try next
#   make test     set up, build the rest (the tests) in the same build tree, and run
#                 every test
#   make package  set up, build what is installed, and make the Debian package
#                 $(BUILD)/volmar-kit_<version>_amd64.deb
#   make bench    build and run every benchmark (kestrelx beside gpasm among them; not part of
#                 make test) and end with one
#                 table of every figure against its goal (build-bench/bench-summary.md)
#   make fuzz     build the libFuzzer targets with clang and run each for
#                 FUZZ_SECONDS (not part of make test); FUZZ_TARGETS names
#                 some of them (full console module wav image loader plot lsp
#                 dap), and only those are built
JOBS     ?= 2
# CI builds with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE ?= $(if $(CI),ON,OFF)
# make test TSAN=ON: ThreadSanitizer on the debugger's threads -- the
# session, real-time and window tests, in a tree of its own (build-tsan/).
TSAN     ?= OFF
TSAN_TARGETS := debugger_tests debugger_realtime_tests debugger_window_tests volrun volsim
TSAN_TESTS   := ^debugger
BUILD_TYPE ?= RelWithDebInfo
# Line tables only (-g1): backtraces, sanitizer reports and gdb's "bt" keep
# their files and lines, and the build takes a fifth less time than with -g.
# The sanitizer build at -O1, as the sanitizers advise: it compiles in half
# the time of -O2 and runs the tests as fast.
OPT_FLAGS ?= $(if $(filter ON,$(SANITIZE) $(TSAN)),-O1,-O2) -g1 -DNDEBUG
# One build tree per set of options: make demo and make test share a tree
# exactly when they build with the same options (CI's sanitizer build is
# build-sanitize/), so that make test never rebuilds what make demo built.
BUILD    ?= build$(if $(filter ON,$(SANITIZE)),-sanitize)$(if $(filter ON,$(TSAN)),-tsan)$(if $(filter-out RelWithDebInfo,$(BUILD_TYPE)),-$(BUILD_TYPE))

# The Debian packages: what building the kit needs (the tests' libraries
# among them, because the tests are configured with the kit), what running
# the tests needs besides, and what making the package needs.  Packages are
# installed without their Recommends, so every CMake package the build finds
# is named here or pulled in by a Depends: Qt Charts' CMake package needs
# Qt OpenGL's (libqt6opengl6-dev, only recommended by qt6-base-dev), and
# kestrel-lsp needs nlohmann-json's.  tests/package/package_list_test.sh
# checks this against the configured build.
PACKAGES         := cmake g++ make ninja-build libgtest-dev qt6-base-dev libqt6opengl6-dev qt6-charts-dev nlohmann-json3-dev fonts-dejavu-core
TEST_PACKAGES    := sox poppler-utils dpkg-dev lintian neovim nodejs
PACKAGE_PACKAGES := dpkg-dev
# The bench compares kestrelx with the reference assembler gpasm.
BENCH_PACKAGES   := gputils

# What make demo runs: the two compilers (volide --compile is the full
# one), the virtual module and the command-line debugger.
DEMO_TARGETS := kestrelx volide volsim volrun

.PHONY: all deps test-deps package-deps bench-deps configure build test demo package clean bench fuzz

all: build

deps:
	@scripts/ensure-packages.sh $(PACKAGES)

test-deps:
	@scripts/ensure-packages.sh $(PACKAGES) $(TEST_PACKAGES)

package-deps:
	@scripts/ensure-packages.sh $(PACKAGES) $(PACKAGE_PACKAGES)

bench-deps:
	@scripts/ensure-packages.sh $(PACKAGES) $(BENCH_PACKAGES)

# A new tree is made with Ninja when it is installed; an existing tree
# keeps the generator it was made with.
configure: deps
	@generator=; \
	if [ ! -f $(BUILD)/CMakeCache.txt ] && command -v ninja > /dev/null; then generator="-G Ninja"; fi; \
	echo cmake -S . -B $(BUILD) $$generator -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKIT_SANITIZE=$(SANITIZE) -DKIT_TSAN=$(TSAN) \
	  '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(OPT_FLAGS)'; \
	cmake -S . -B $(BUILD) $$generator -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKIT_SANITIZE=$(SANITIZE) -DKIT_TSAN=$(TSAN) \
	  '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(OPT_FLAGS)'

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: test-deps configure
	cmake --build $(BUILD) -j$(JOBS) $(if $(filter ON,$(TSAN)),--target $(TSAN_TARGETS))
	cd $(BUILD) && TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp second_deadlock_stack=1" \
	  ctest --output-on-failure -j$(JOBS) --timeout 300 --no-tests=error $(if $(filter ON,$(TSAN)),-R '$(TSAN_TESTS)')

demo: configure
	cmake --build $(BUILD) -j$(JOBS) --target $(DEMO_TARGETS)
	@scripts/demo.sh $(BUILD)

package: package-deps configure
	cmake --build $(BUILD) -j$(JOBS) --target kit
	cd $(BUILD) && cpack
	@ls $(BUILD)/volmar-kit_*.deb

# make bench: every benchmark in a Release tree of its own (build-bench/),
# then one table of every figure against its goal, also written to
# build-bench/bench-summary.md so that two runs can be compared.
BENCH_TARGETS := backend_bench check_run_bench kestrelx token_machine_bench compile_report_bench volrun volsim volide \
                 plot_bench lsp_bench editor_bench debug_window_bench kestrel-dap dap_bench time_travel_bench
bench: SHELL := /bin/bash
bench: .SHELLFLAGS := -o pipefail -c
bench: bench-deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build build-bench -j$(JOBS) --target $(BENCH_TARGETS)
	@rm -f build-bench/bench.log
	build-bench/bin/backend_bench --kestrelx $(CURDIR)/build-bench/bin/kestrelx | tee -a build-bench/bench.log
	build-bench/bin/check_run_bench | tee -a build-bench/bench.log
	build-bench/bin/lsp_bench | tee -a build-bench/bench.log
	build-bench/bin/token_machine_bench | tee -a build-bench/bench.log
	QT_QPA_PLATFORM=offscreen build-bench/bin/compile_report_bench | tee -a build-bench/bench.log
	bench/download_bench.sh build-bench/bin | tee -a build-bench/bench.log
	bench/virtual_module_bench.sh $(CURDIR)/build-bench/bin | tee -a build-bench/bench.log
	QT_QPA_PLATFORM=offscreen build-bench/bin/debug_window_bench | tee -a build-bench/bench.log
	build-bench/bin/dap_bench $(CURDIR)/build-bench/bin/kestrel-dap | tee -a build-bench/bench.log
	build-bench/bin/time_travel_bench | tee -a build-bench/bench.log
	QT_QPA_PLATFORM=offscreen build-bench/bin/plot_bench | tee -a build-bench/bench.log
	QT_QPA_PLATFORM=offscreen build-bench/bin/editor_bench | tee -a build-bench/bench.log
	@bench/summary.sh build-bench/bench.log build-bench/bench-summary.md

FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
# The names FUZZ_TARGETS takes, and the program each one runs.
FUZZ_NAMES   := full console module wav image loader plot lsp dap
fuzz_program = $(if $(filter full console,$(1)),fuzz_compile_$(1),fuzz_$(1))
fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target \
	  $(foreach name,$(or $(FUZZ_TARGETS),$(FUZZ_NAMES)),$(call fuzz_program,$(name)))
	scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD)
