# Two entry points for a fresh machine: `make demo` and `make test`.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_OPTS ?=
# `make install` puts the programs under $(DESTDIR)$(PREFIX); `make uninstall` removes
# what the last install from $(BUILD) wrote, as its manifest lists it (paths without the
# DESTDIR, so give the same DESTDIR to both).
PREFIX   ?= /usr/local
DESTDIR  ?=
MANIFEST ?= $(BUILD)/install_manifest.txt
# What the build needs beyond the tools: JSON for the language server, regular expressions for
# the full-text search (found through pkg-config).
BUILD_DEPS = nlohmann-json3-dev libpcre2-dev pkg-config
# What the tests need beyond the build tools: a terminal for the viewer, the man page linters,
# an editor with a language client for the server, the terminfo entries the key decoder is
# checked against, zsh for the completion of vx, a browser for the site of vx html.
TEST_DEPS = tmux mandoc groff-base neovim ncurses-term strace zsh chromium

.PHONY: all build programs demo test asan clean deps install uninstall

all: build

deps:
	@tools/deps.sh $(BUILD_DEPS) $(TEST_DEPS)

$(BUILD)/CMakeCache.txt:
	@tools/deps.sh tmux $(BUILD_DEPS)
	cmake -S . -B $(BUILD) $(CMAKE_OPTS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The programs alone, without the tests and the benchmark.
programs: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target vxbuild vxview vxlsp vx

# The demo needs only the builder and the viewer.
demo: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target vxbuild vxview
	@sh examples/demo.sh $(BUILD)

test: build
	@tools/deps.sh $(TEST_DEPS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install: programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The manifest names files only; the examples' own directories go when they are empty.
uninstall:
	@test -f "$(MANIFEST)" || { echo "$(MANIFEST): nothing was installed from here" >&2; exit 1; }
	@while IFS= read -r file || [ -n "$$file" ]; do rm -f "$(DESTDIR)$$file"; done <"$(MANIFEST)"
	@sed -n 's,/vexor/examples/[^/]*$$,/vexor/examples,p' "$(MANIFEST)" | sort -u | \
	  while IFS= read -r dir; do rmdir "$(DESTDIR)$$dir" "$(DESTDIR)$${dir%/examples}" 2>/dev/null || true; done
	@echo "removed the files listed in $(MANIFEST)"

# The tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	@tools/deps.sh $(BUILD_DEPS) $(TEST_DEPS)
	cmake -S . -B build-asan -DVX_SANITIZE=ON -DVX_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz
