#!/usr/bin/env bash
# Runs the benchmarks of ./build.sh bench.
set -euo pipefail
BUILD=$1
shift || true
echo "no benchmarks yet"
