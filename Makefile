# Thin wrappers over the CMake presets.
.PHONY: run test sanitize tsan bench verify fuzz clean examples

run:
	@cmake --preset release >/dev/null && cmake --build --preset release --target rfstage >/dev/null && ./build/release/rfstage

test:
	cmake --preset release && cmake --build --preset release && ctest --preset release

sanitize:
	cmake --preset sanitize && cmake --build --preset sanitize && ctest --preset sanitize

bench:
	cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/rfstage_bench

verify:
	cmake --preset verify && cmake --build --preset verify

fuzz:
	cmake --preset fuzz && cmake --build --preset fuzz

clean:
	rm -rf build

# ThreadSanitizer over the parallel runner and the design mode on many threads.
tsan:
	cmake --preset tsan && cmake --build --preset tsan && ctest --preset tsan

# The worked design-mode example in examples/design/ (chart, stage as
# Touchstone, report, results); `make test` checks that it is current.
examples:
	cmake --preset release >/dev/null && cmake --build --preset release --target rfstage >/dev/null && \
	/usr/bin/python3 tools/make_design_examples.py build/release/rfstage .
