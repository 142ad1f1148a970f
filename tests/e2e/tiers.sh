#!/usr/bin/env bash
# The tier order, folder by folder: what each folder under src/ may include,
# its own tier and the tiers below it. The build holds the same order (each
# tier's target sees only its own include root and those of the tiers it
# links); this table says it in one place, and also catches what the roots
# cannot: the record format's files inside analytics/, the backends inside
# engine/. The collector is checked by its own layering test.
set -u
src=$1

# A file's folder (a path under src/; the first row that matches wins), then
# the paths it may include (each the start of an include's path).
rules=$(cat <<'RULES'
collector/              -
analytics/RecordWriter  analytics/RecordWriter analytics/FormEncoder analytics/FormDecoder analytics/Value analytics/WireNames
analytics/FormEncoder   analytics/RecordWriter analytics/FormEncoder analytics/FormDecoder analytics/Value analytics/WireNames
analytics/FormDecoder   analytics/RecordWriter analytics/FormEncoder analytics/FormDecoder analytics/Value analytics/WireNames
analytics/Value         analytics/RecordWriter analytics/FormEncoder analytics/FormDecoder analytics/Value analytics/WireNames
analytics/WireNames     analytics/WireNames
engine/backends/        engine/ device/HttpRequest
engine/                 engine/
device/                 device/ engine/
stats/                  stats/
analytics/              analytics/ device/ engine/
game/                   game/ presentation/ services/ analytics/ device/ engine/
presentation/           game/ presentation/ services/ analytics/ device/ engine/
services/               game/ presentation/ services/ analytics/ device/ engine/
scene/                  scene/ game/ presentation/ services/ analytics/ device/ engine/
drivers/                drivers/ scene/ game/ presentation/ services/ analytics/ device/ engine/ BuildId.h
app/                    app/ drivers/ scene/ game/ presentation/ services/ analytics/ device/ engine/ stats/ collector/ BuildId.h
RULES
)

found=$(cd "$src" && grep -rnE '^\s*#\s*include\s*"' . --include='*.h' --include='*.cpp' | sed 's#^\./##' |
  awk -v rules="$rules" '
    BEGIN { n = split(rules, lines, "\n"); for (i = 1; i <= n; i++) { split(lines[i], f, " "); folder[i] = f[1]; allowed[i] = lines[i] } }
    {
      file = $0; sub(/:.*/, "", file)
      inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
      if (index(inc, "/") == 0 && inc != "BuildId.h") next  # beside the file itself
      row = 0
      for (i = 1; i <= n; i++) if (index(file, folder[i]) == 1) { row = i; break }
      if (row == 0) { print "no row for " file; next }
      m = split(allowed[row], may, " ")
      if (may[2] == "-") next
      ok = 0
      for (j = 2; j <= m; j++) if (index(inc, may[j]) == 1) ok = 1
      if (!ok) print $0
    }')
if [ -n "$found" ]; then
  echo "FAIL: includes against the tier order (tests/e2e/tiers.sh says what each folder may include):"
  echo "$found"
  exit 1
fi
echo "tiers: engine < backends, device < analytics < controllers (game, presentation, services) < scene < drivers < apps"
