# The two commands of a fresh machine: `make run` and `make test`.
BUILD      ?= build
GENERATOR  ?= Ninja
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc)

.PHONY: all deps configure build run test bench screenshot install package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G $(GENERATOR) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/qv7734 1

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: CMAKE_ARGS += -DQV_BENCH=ON
bench: build
	$(BUILD)/qv7734_bench

# The README's picture of the main screen, drawn from the console model.
screenshot: build
	$(BUILD)/qv7734_screenshot docs/screen.svg

# Installs the program and its manual page under PREFIX, staged in DESTDIR
# when that is set (make install PREFIX=/usr DESTDIR=/tmp/stage).
PREFIX  ?= /usr/local
DESTDIR ?=
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package in $(BUILD)/: apt-get install ./$(BUILD)/qv7734_*.deb
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
