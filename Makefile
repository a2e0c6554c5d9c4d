# make run   builds and launches Zindrel
# make test  builds and runs every test (engine, window under its own Xvfb, and both
#            again under AddressSanitizer and UndefinedBehaviorSanitizer)
# make bench builds the benchmarks and prints their figures beside the peers'
# make fuzz  builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS
#            (FUZZ_JOBS at a time); inputs that fail are kept in fuzz/regressions/
# make install   installs zindrel, zindrel-cli, the desktop entry with its icon and the man
#                pages under PREFIX (default /usr/local; DESTDIR is honoured)
# make uninstall removes them again
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local
SAN_BUILD ?= build-san
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: all deps build run test test-engine test-san bench fuzz clean install uninstall

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@$(BUILD)/zindrel

test: build test-san
	@scripts/with-xvfb.sh ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The window's tests run under the sanitizers too, without leak checking: Tk keeps its
# caches (fonts, colours, images) until the process ends.
test-san: deps
	@cmake -S . -B $(SAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DZINDREL_SANITIZE=ON \
	  -DZINDREL_GUI=ON -DZINDREL_BENCH=OFF >/dev/null
	@cmake --build $(SAN_BUILD) -j$(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SAN_BUILD) -L engine --output-on-failure -j$(JOBS)
	@ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  scripts/with-xvfb.sh ctest --test-dir $(SAN_BUILD) -L gui --output-on-failure -j$(JOBS)

bench: build
	@scripts/install-deps.sh bench
	@bench/run.sh $(BUILD)

fuzz:
	@scripts/install-deps.sh fuzz
	@cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DZINDREL_FUZZ=ON -DZINDREL_GUI=OFF -DZINDREL_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzzers
	@FUZZ_JOBS=$(FUZZ_JOBS) scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# What make install puts under PREFIX (the window's files only where the window is built).
INSTALLED_FILES := bin/zindrel bin/zindrel-cli share/applications/zindrel.desktop \
  share/icons/hicolor/32x32/apps/zindrel.png share/man/man1/zindrel.1 share/man/man1/zindrel-cli.1

install: build
	@DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix '$(PREFIX)'

uninstall:
	@for f in $(INSTALLED_FILES); do \
	  if [ -e '$(DESTDIR)$(PREFIX)'/$$f ]; then echo "-- Removing: $(DESTDIR)$(PREFIX)/$$f"; \
	    rm -f '$(DESTDIR)$(PREFIX)'/$$f; fi; \
	done

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
