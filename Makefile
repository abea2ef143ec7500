# The README's commands. Everything else is CMake's.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# 1: make demo and make try keep the folder they ran in.
KEEP ?= 0
# Ninja starts a target's compiles while the libraries it needs still link,
# which takes a third off a cold build; a build folder made before keeps the
# generator it was made with.
GENERATOR = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-G Ninja)

.PHONY: all deps build dos test demo try try-dos install deb clean

all: build

# Whatever Debian packages this machine lacks, installed once.
deps:
	bash tools/install-deps

build: deps
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

# faxcmd.com, demokit.com and boardtsr.com alone, in $(BUILD)/dos/.
dos: deps
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQXFAX_DOS=ON
	cmake --build $(BUILD) --target dos -j$(JOBS)

# Builds everything and runs every test.
test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The demonstration: faxboard on a temporary memory image and drive, a fax
# sent with faxcmd, a call received with faxcmd r; KEEP=1 keeps the folder
# it ran in.
demo: build
	@KEEP=$(KEEP) bash examples/run-demo.sh $(BUILD)

# demokit in this terminal against faxboard, with a call waiting; KEEP=1
# keeps the folder it ran in.
# The terminal is checked before anything is built or started.
try:
	@bash examples/try-demokit.sh --check-terminal
	@$(MAKE) --no-print-directory build
	@KEEP=$(KEEP) bash examples/try-demokit.sh $(BUILD)

# demokit.com in DOSBox with the relay as its board, against faxboard on
# Linux with a call waiting; headless, the scripted path with faxcmd.com.
try-dos: build
	@bash examples/try-dos.sh $(BUILD)

# The programs, their manual pages and the examples under PREFIX.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# qxfax_<version>-1_amd64.deb in the build folder, built hardened and checked
# by the package test with lintian.
deb: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) build-sanitize
