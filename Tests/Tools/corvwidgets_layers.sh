#!/usr/bin/env bash
# Fails when a file of the widgets' shared module includes what it must not:
#
#   WidgetSnapshot, InsightWidgetModel, WidgetSamples   the records and their figures: plain C++ over
#                                                       the core (no Qt, no view, no application)
#   every other folder (the views and their kit)        anything but the application (Corvane); the
#                                                       theme (CorvaneTheme) is theirs to use
#
# The host and the fuzz targets link the records without Qt; the host links the views without the
# application.
#   corvwidgets_layers.sh <Sources/CorvWidgetsUI>
set -euo pipefail
root=${1:?usage: corvwidgets_layers.sh <Sources/CorvWidgetsUI>}
cd "$root"
bad=0
data='^(WidgetSnapshot|InsightWidgetModel|WidgetSamples)/'
while IFS= read -r -d '' file; do
    file=${file#./}
    while IFS= read -r line; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$line")
        if [[ $target == Corvane/* ]]; then
            echo "$file includes $target: the widgets' module must not depend on the application"
            bad=1
        elif [[ $file =~ $data ]]; then
            if [[ $target =~ ^Q || $target == CorvaneTheme/* || $target == CorvWidgetsUI/* && ! $target =~ ^CorvWidgetsUI/(WidgetSnapshot|InsightWidgetModel|WidgetSamples)/ ]]; then
                echo "$file includes $target: the records and their figures stay plain C++"
                bad=1
            fi
        fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find . \( -name '*.h' -o -name '*.cpp' \) -print0)
exit $bad
