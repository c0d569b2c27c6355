#!/usr/bin/env bash
# Every label a suite is declared with reaches its discovered cases (the fixture suite
# of this folder is declared "LABELS cmake cmake-fixture").
#   suite_labels_test.sh <this folder in the build tree>
set -euo pipefail
build=$1
for label in cmake cmake-fixture; do
  listed=$(ctest --test-dir "$build" -N -L "^$label\$")
  if ! grep -q 'FixtureSuite\.IsListed$' <<<"$listed"; then
    echo "FixtureSuite.IsListed is not listed under the label $label:"
    echo "$listed"
    exit 1
  fi
done
echo "every label of the fixture suite reaches its case"
