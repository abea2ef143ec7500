# The two commands of the README. Everything else is CMake's.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build test demo clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

# Builds everything and runs every test.
test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The demonstration: faxboard on a temporary memory image and drive, a fax
# sent with faxcmd, a call received with faxcmd r.
demo: build
	bash examples/run-demo.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-sanitize
