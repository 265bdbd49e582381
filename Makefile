# The two commands of a fresh machine: `make run` and `make test`.
BUILD      ?= build
GENERATOR  ?= Ninja
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc)

# The programs a user gets: what `make build` builds and `make install` installs.
PROGRAMS   ?= qv7734

CONFIGURE = cmake -S . -B $(BUILD) -G $(GENERATOR)

.PHONY: all build run test bench screenshot install package clean

all: build

# Only the programs: the tests and their packages are not needed for these.
build:
	@scripts/install-deps build
	@$(CONFIGURE) -DBUILD_TESTING=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

run: build
	$(BUILD)/qv7734 1

test:
	@scripts/install-deps test
	@$(CONFIGURE) -DBUILD_TESTING=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench:
	@scripts/install-deps test
	@$(CONFIGURE) -DQV_BENCH=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target qv7734_bench
	$(BUILD)/qv7734_bench

# The README's picture of the main screen, drawn from the console model.
screenshot:
	@scripts/install-deps test
	@$(CONFIGURE) -DBUILD_TESTING=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target qv7734_screenshot
	$(BUILD)/qv7734_screenshot docs/screen.svg

# Installs the programs and their manual pages under PREFIX, staged in DESTDIR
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
