# The two commands of a fresh machine: `make run` and `make test`.
BUILD      ?= build
GENERATOR  ?= Ninja
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc)

CONFIGURE = cmake -S . -B $(BUILD) -G $(GENERATOR)

.PHONY: all build fixtures run test bench screenshot plot release install uninstall package clean

all: build

# Only the programs: without the tests and the benchmarks everything the
# build holds is what a user runs, and the test packages are not needed.
build:
	@scripts/install-deps build
	@$(CONFIGURE) -DBUILD_TESTING=OFF -DQV_BENCH=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The preloadable fixtures that stand in for a parallel port and a GPIO chip
# (the README's runs without hardware), beside the programs of make build.
fixtures: build
	@$(CONFIGURE) -DQV_FIXTURES=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target qv7734_parport_fixture qv7734_gpio_fixture

run: build
	$(BUILD)/qv7734 1

test:
	@scripts/install-deps test
	@$(CONFIGURE) -DBUILD_TESTING=ON -DQV_BENCH=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench:
	@scripts/install-deps test
	@$(CONFIGURE) -DQV_BENCH=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target qv7734_bench qv7734_fixture_bench qv7734_gpio_bench qv7734ctl
	$(BUILD)/qv7734_bench
	$(BUILD)/qv7734_fixture_bench
	$(BUILD)/qv7734_gpio_bench
	bench/serve_load.py --ctl $(BUILD)/qv7734ctl

# The README's picture of the main screen, drawn from the console model.
screenshot:
	@scripts/install-deps test
	@$(CONFIGURE) -DBUILD_TESTING=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target qv7734_screenshot
	$(BUILD)/qv7734_screenshot docs/screen.svg

# The README's chart of a log: a simulated part converting continuously,
# its thermostat output driving a heater, logged by qv7734ctl for 90 s of
# real time and drawn. PLOT names the chart (default the README's).
PLOT ?= docs/log.svg
PLOT_BENCH = QV7734_PORTS=sim QV7734_SIM=temp=14,th=24,tl=20,heater=1 QV7734_SIM_STATE="$$dir/bench"
plot: build
	@dir=$$(mktemp -d) && trap 'rm -rf "$$dir"' EXIT && \
	echo "plot: logging a simulated part heating and cooling for 90 s (TL 20 °C, TH 24 °C, a heater on its output), to draw into $(PLOT)" && \
	$(PLOT_BENCH) $(BUILD)/qv7734ctl start && \
	$(PLOT_BENCH) $(BUILD)/qv7734ctl log --interval 0.5 --duration 90 --output "$$dir/log.csv" && \
	$(BUILD)/qv7734ctl plot "$$dir/log.csv" -o "$(PLOT)" && \
	echo "plot: wrote $(PLOT)"

# What users get is built apart from the developer's build: Release, with
# Debian's hardening flags, in $(RELEASE), and installed stripped. $(BUILD)
# keeps its debug info.
RELEASE ?= $(BUILD)/release
release:
	@scripts/install-deps build
	@cmake -S . -B $(RELEASE) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQV_BENCH=OFF \
		-DQV_HARDEN=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

# Installs the programs and their manual pages under PREFIX, staged in DESTDIR
# when that is set (make install PREFIX=/usr DESTDIR=/tmp/stage).
PREFIX  ?= /usr/local
DESTDIR ?=
install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)" --strip

# Removes what the last make install wrote (its manifest in $(RELEASE)), and
# the folders of ours left empty; give it the same DESTDIR.
uninstall:
	DESTDIR="$(DESTDIR)" scripts/uninstall "$(RELEASE)/install_manifest.txt"

# The Debian package of the Release build, in $(BUILD)/, its programs
# stripped by CPack: apt-get install ./$(BUILD)/qv7734_*.deb
package: release
	cd $(RELEASE) && cpack -G DEB -B "$(abspath $(BUILD))"

clean:
	rm -rf $(BUILD)
