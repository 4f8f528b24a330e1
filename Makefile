# make run   — install what is missing, build, and play in a window
# make test  — install what is missing, build the default and sanitizer builds, run every test,
#              and build the fuzz targets and run each a few seconds from its seeds
# make web   — install what is missing, build the browser version into build/web
# make web-serve — the same, then serve it on http://localhost:8080 (WEB_PORT)
.PHONY: run test build deps-run deps-test deps-web web web-serve clean

JOBS ?= $(shell nproc)
WEB_PORT ?= 8080
PLAY ?= play
ARGS ?=

deps-run:
	@bash tools/deps.sh run

deps-test:
	@bash tools/deps.sh test

deps-web:
	@bash tools/deps.sh web

web: deps-web
	@JOBS=$(JOBS) bash tools/web.sh build

web-serve: web
	@bash tools/web.sh serve $(WEB_PORT)

build: deps-run
	@cmake --preset default -DDRELL_TESTS=OFF -DDRELL_BENCH=OFF >/dev/null
	@cmake --build --preset default -j $(JOBS) --target drellvane

# The play folder keeps the player's config.dat and drellvane.cfg across rebuilds; the data
# files are refreshed.
run: build
	@mkdir -p $(PLAY)
	@cp -r build/default/data/. $(PLAY)/
	@./build/default/drellvane --data $(PLAY) $(ARGS)

test: deps-test
	@cmake --preset default -DDRELL_TESTS=ON -DDRELL_BENCH=ON >/dev/null
	@cmake --build --preset default -j $(JOBS)
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@JOBS=$(JOBS) bash tools/web.sh build
	@bash tools/check-determinism.sh
	@echo "== fuzz targets =="
	@JOBS=$(JOBS) bash tools/run-fuzzers.sh
	@echo "== sanitizer build =="
	@ctest --preset asan
	@echo "== default build =="
	@ctest --preset default

clean:
	rm -rf build
