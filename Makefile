# The commands of the project. CMake does the building; see CONTRIBUTING.md.

JOBS ?= $(shell nproc)
# What the build-PRESET commands build: all, unless this names ninja targets.
TARGETS ?=
FUZZ_SECONDS ?= 600
PYTEST := /usr/bin/python3 -m pytest
CTEST := ctest --output-on-failure --no-tests=error -j $(JOBS)
PRESETS := arm host asan tsan fuzz

# The build reads the secrets folder in a folder of its own, so a relative TOVRA_SECRETS is made absolute here: it
# counts from where make was started, as it does for the tools. With -C, make works elsewhere: only the shell's PWD
# still names where it was started, and without one a relative name is refused rather than read from the wrong place.
ifneq ($(TOVRA_SECRETS),)
ifeq ($(filter /%,$(TOVRA_SECRETS)),)
ifeq ($(and $(filter /%,$(PWD)),$(wildcard $(PWD)/.)),)
$(error TOVRA_SECRETS=$(TOVRA_SECRETS) is relative, and make cannot tell where it was started, since PWD names no folder: give the secrets folder's full name)
endif
override TOVRA_SECRETS := $(abspath $(PWD)/$(TOVRA_SECRETS))
else
override TOVRA_SECRETS := $(abspath $(TOVRA_SECRETS))
endif
export TOVRA_SECRETS
endif

.NOTPARALLEL:
.PHONY: all deps secrets emulator run test bench soak fuzz format check-format lint clean $(PRESETS:%=build-%)

all: emulator build-arm build-host

deps:
	@scripts/install-dependencies

# Makes the default folder, or what is missing of the one named, and says so; refuses a named folder that is missing.
secrets: deps
	@PYTHONPATH=tools /usr/bin/python3 -m tovractl.security.secrets_folder

emulator: deps
	@JOBS=$(JOBS) scripts/build-qemu

build/%/build.ninja: | deps
	@cmake --preset $* --log-level=WARNING >/dev/null

$(PRESETS:%=build-%): build-%: deps secrets build/%/build.ninja
	@ninja -C build/$* -j $(JOBS) $(TARGETS)

run: all
	@rm -rf build/demo
	./tovractl board new build/demo/board --security enforced
	./tovractl release new build/demo/release --firmware build/images/hello.bin --compress --encrypt
	./tovractl board put build/demo/board build/demo/release /flash0
	./tovractl board run build/demo/board --until "Hello from the installed firmware" --timeout 120

test: all check-format build-asan build-tsan build-fuzz
	$(CTEST) --test-dir build/asan --timeout 900
	$(CTEST) --test-dir build/tsan --timeout 900
	$(CTEST) --test-dir build/fuzz --timeout 900
	$(PYTEST) -n $(JOBS) tests/target tests/system

bench: all
	$(PYTEST) tests/bench

soak: all build-asan
	TOVRA_SOAK=1 $(CTEST) --test-dir build/asan --timeout 0
	TOVRA_SOAK=1 $(PYTEST) -n $(JOBS) -rP -m soak tests/target tests/system

fuzz: build-fuzz
	ls build/fuzz/fuzzers | xargs -P $(JOBS) -I NAME scripts/fuzz NAME -max_total_time=$(FUZZ_SECONDS) -verbosity=0

format: deps
	@scripts/sources | xargs -0 clang-format -i

check-format: deps
	@scripts/sources | xargs -0 -P $(JOBS) -n 64 clang-format --dry-run --Werror

# The fuzz build holds all that runs natively but the board model, which only the host build compiles. The arm build
# holds the start-up, ports and entry points that only the board runs, and it shows the shared code with the target's
# types; scripts/arm-tidy-args says why clang needs more than its commands to read it.
lint: build-fuzz build-host build-arm
	run-clang-tidy -quiet -j $(JOBS) -p build/fuzz '^$(CURDIR)/(firmware|sim)/'
	run-clang-tidy -quiet -j $(JOBS) -p build/host '^$(CURDIR)/sim/board/'
	options=$$(scripts/arm-tidy-args) && \
	    run-clang-tidy -quiet -j $(JOBS) -p build/arm $$options '^$(CURDIR)/firmware/.*\.cpp$$'

clean:
	rm -rf build
