# Tessaro: the two commands a user needs are `make run` and `make test`.
SAN ?=
JOBS ?= 2
BUILD ?= build$(if $(SAN),-$(subst $(comma),-,$(SAN)))
comma := ,
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps configure build run demo test lint bench fuzz screenshots install clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DTESSARO_SANITIZE=$(SAN) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tessaro
	@bash scripts/run.sh $(BUILD)

demo: build
	@bash scripts/demo.sh $(BUILD)

# die_after_fork=0: some tests start programs (fork and exec) after threads are running.
test: build
	@cd $(BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -j $(JOBS)

# Formatting, a -Werror build of $(BUILD) (the one `make test` uses) and clang-tidy.
lint: deps
	@bash scripts/lint.sh $(BUILD) $(JOBS)

screenshots: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tessaro-display-shots tessaro-app-shots tessaro-eq-shots tessaro-playlist-shots tessaro-desktop-shots tessaro-convert-shots tessaro-files-shots tessaro-effects-shots
	@bash scripts/screenshots.sh $(BUILD)

bench: deps
	@bash scripts/install-deps.sh --bench
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARO_BENCH=ON -DTESSARO_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@bash bench/run.sh build-bench

fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DTESSARO_FUZZ=ON -DTESSARO_TESTS=OFF -DTESSARO_GUI=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@echo "fuzz targets are in build-fuzz/fuzz/"

# Installs into PREFIX (default /usr/local); DESTDIR stages the files for a package.
install: configure
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tessaro tessaro-cli
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

clean:
	rm -rf build build-*
