#!/usr/bin/env bash
# The collector is a service beside the game: it shares the record format's
# files with the analytics package and nothing of the engine, the game or the tools.
set -u
src=$1
allowed='analytics/(RecordWriter|FormEncoder|FormDecoder|Value|WireNames)\.h'
found=$(grep -rnE '^\s*#\s*include\s*"(engine|game|platform|scene|services|presentation|analytics)/[^"]*"' \
  "$src/collector" "$src"/app/Collector*.cpp --include='*.h' --include='*.cpp' | grep -vE "\"$allowed\"")
if [ -n "$found" ]; then
  echo "FAIL: the collector includes code of the engine or the game:"
  echo "$found"
  exit 1
fi
# Nor anything of the tools: what it shares with them lives under src/.
found=$(grep -rnE '^\s*#\s*include\s*"(balance|levelgen)/[^"]*"' "$src/collector" "$src"/app/Collector*.cpp \
  --include='*.h' --include='*.cpp')
if [ -n "$found" ]; then
  echo "FAIL: the collector includes code of the tools:"
  echo "$found"
  exit 1
fi
echo "collector layering: only the record format's files from src/analytics"
