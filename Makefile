# Volmar/Nexora development kit.
#   make demo   set up, build, and compile the example programs with kestrelx
#   make test   set up, build, and run every test
BUILD    ?= build
JOBS     ?= 2
# CI builds with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE ?= $(if $(CI),ON,OFF)
BUILD_TYPE ?= RelWithDebInfo
PACKAGES := cmake g++ make libgtest-dev

.PHONY: all deps configure build test demo clean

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

clean:
	rm -rf $(BUILD)
