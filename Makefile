# make run   builds and starts the launcher in the demo folder
# make test  builds and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build run test bench clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

# make run builds only what it runs, its output kept in a log that is shown
# when the build fails.
RUN_TARGETS = kalvir SOLVARK TREBIOS GLOK
RUN_LOG = $(BUILD)/make-run.log

run: deps
	@echo "make run: building the launcher and the module stand-ins in $(BUILD)/ ..."
	@mkdir -p $(BUILD)
	@if ! { cmake -S . -B $(BUILD) $(CMAKE_FLAGS) && cmake --build $(BUILD) -j$(JOBS) --target $(RUN_TARGETS); } \
	    >$(RUN_LOG) 2>&1; then cat $(RUN_LOG); echo "make run: the build failed (kept in $(RUN_LOG))"; exit 1; fi
	@bash scripts/run-demo.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench: build
	@$(BUILD)/bench/kalvir_bench

clean:
	rm -rf $(BUILD)
