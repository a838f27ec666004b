# Two commands: `make run` and `make test`. Both install what is missing first.
.PHONY: run test bench bootstrap build-host build-windows build-windows-e2e clean

JOBS ?= $(shell nproc)

bootstrap:
	@scripts/bootstrap

build-host: bootstrap
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS)

build-windows: bootstrap
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

build-windows-e2e: bootstrap
	cmake --preset windows-e2e >/dev/null
	cmake --build --preset windows-e2e -j $(JOBS)

# Runs the host agent in the foreground; Ctrl-C or SIGTERM ends it like the tray's Quit.
run: build-host
	./build/host/ZenmaraAgent

test: build-host build-windows build-windows-e2e
	ctest --preset host -j $(JOBS) --timeout 900

# Benchmarks (not part of `make test`): a 200 MB download through the agent vs curl.
bench: build-host
	bench/download_bench.sh build/host/ZenmaraAgent

clean:
	rm -rf build
