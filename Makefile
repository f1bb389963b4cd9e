# Top-level entry points: `make run` and `make test` do every set-up step.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test screenshots run bench clean format check-format

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build check-format
	@bash scripts/run-tests.sh $(BUILD_DIR) $(JOBS)

# Takes the pictures and menu-walk tables of docs/screenshots again (make test leaves docs/ alone).
screenshots: build
	@bash scripts/screenshots.sh $(BUILD_DIR) $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD_DIR)

bench: build
	@bash scripts/bench.sh $(BUILD_DIR)

format: deps
	@bash scripts/check-format.sh --fix

check-format: deps
	@bash scripts/check-format.sh

clean:
	rm -rf $(BUILD_DIR)
