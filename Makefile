# Thin wrappers over the CMake presets. Each first installs the Debian
# packages it needs that are missing (tools/prerequisites.sh, from the list
# tools/prerequisites.txt that .ci/run uses too).
.PHONY: run test sanitize tsan bench verify fuzz clean examples

# The console program's standard output is the session, so everything said
# about the set-up goes to standard error.
run:
	@sh tools/prerequisites.sh run
	@[ -x build/release/rfstage ] || echo "rfstage: building build/release/rfstage (the first build takes about 40 s on 2 cores)" >&2
	@cmake --preset release >/dev/null && cmake --build --preset release --target rfstage >/dev/null && ./build/release/rfstage

test:
	@sh tools/prerequisites.sh test
	cmake --preset release && cmake --build --preset release && ctest --preset release

sanitize:
	@sh tools/prerequisites.sh test
	cmake --preset sanitize && cmake --build --preset sanitize && ctest --preset sanitize

bench:
	@sh tools/prerequisites.sh ci
	cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/rfstage_bench

verify:
	@sh tools/prerequisites.sh run
	cmake --preset verify && cmake --build --preset verify

fuzz:
	@sh tools/prerequisites.sh ci
	cmake --preset fuzz && cmake --build --preset fuzz

clean:
	rm -rf build

# ThreadSanitizer over the parallel runner and the design mode on many threads.
tsan:
	@sh tools/prerequisites.sh test
	cmake --preset tsan && cmake --build --preset tsan && ctest --preset tsan

# The worked design-mode example in examples/design/ (chart, stage as
# Touchstone, report, results); `make test` checks that it is current.
examples:
	@sh tools/prerequisites.sh run
	cmake --preset release >/dev/null && cmake --build --preset release --target rfstage >/dev/null && \
	/usr/bin/python3 tools/make_design_examples.py build/release/rfstage .
