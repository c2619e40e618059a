# Volmar/Nexora development kit.
#   make demo   set up, build, compile the example programs and run them on the virtual module
#   make test   set up, build, and run every test
#   make bench  build and run the back-end, check-run, language server, token-rate, compile-report, download
#               and plot benchmarks (not part of make test)
#   make fuzz   build the libFuzzer targets with clang and run each for
#               FUZZ_SECONDS (not part of make test); FUZZ_TARGETS names
#               some of them (full console module wav image loader plot lsp)
BUILD    ?= build
JOBS     ?= 2
# CI builds with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE ?= $(if $(CI),ON,OFF)
BUILD_TYPE ?= RelWithDebInfo
PACKAGES := cmake g++ make libgtest-dev sox qt6-base-dev qt6-charts-dev fonts-dejavu-core poppler-utils

.PHONY: all deps configure build test demo clean bench fuzz

all: build

deps:
	@scripts/ensure-packages.sh $(PACKAGES)

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKIT_SANITIZE=$(SANITIZE)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

demo: build
	@scripts/demo.sh $(BUILD)

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build build-bench -j$(JOBS) --target backend_bench check_run_bench kestrelx token_machine_bench compile_report_bench volrun volsim \
	  plot_bench lsp_bench
	build-bench/bin/backend_bench --kestrelx $(CURDIR)/build-bench/bin/kestrelx
	build-bench/bin/check_run_bench
	build-bench/bin/lsp_bench
	build-bench/bin/token_machine_bench
	QT_QPA_PLATFORM=offscreen build-bench/bin/compile_report_bench
	bench/download_bench.sh build-bench/bin
	QT_QPA_PLATFORM=offscreen build-bench/bin/plot_bench

FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_compile_full fuzz_compile_console fuzz_module fuzz_wav fuzz_image fuzz_loader fuzz_plot \
	  fuzz_lsp
	scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD)
