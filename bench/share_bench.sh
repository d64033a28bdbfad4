#!/usr/bin/env bash
# The journal over a school's share: 1,000 results files in a class folder served by Samba on
# the loopback address and mounted through smbnetfs (tests/share/share.sh), read by the
# journal's command line, by a plain sequential `cat` of the same files and by `cat` eight files
# at a time (what the mount allows any reader to gain from concurrency), alternating in rounds;
# the same on the server's own disk beside. Medians; exit 2 if a target is missed.
#
# Usage: bench/share_bench.sh [FILES] [ROUNDS]     (after cmake --build build)
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-1000}
rounds=${2:-5}
journal=$PWD/build/journal/suvelar-journal
driver=$PWD/build/tests/share/save_results
share=$PWD/tests/share/share.sh
[[ -x $journal && -x $driver ]] || {
    echo "build first: cmake --build build" >&2
    exit 1
}
state=$PWD/build/bench/share
bash "$share" down "$state" 2>/dev/null || true
rm -rf "$state"
trap 'bash "$share" down "$state"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
bash "$share" up "$state"
served=$(cat "$state/smb.served")
mounted=$(cat "$state/smb.folder")

# The class: files the quiz's writer made, in 30 folders of pupils' names.
"$driver" "$state/one.txt" Иванов Иван Иванович 10А 321244131332442413 </dev/null
for ((n = 0; n < files; n++)); do
    mkdir -p "$served/$((n % 30))"
    cp "$state/one.txt" "$served/$((n % 30))/$n.txt"
done
chmod -R a+rwX "$served"

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}
quotient() { awk -v a="$1" -v b="$2" 'BEGIN {print a / b}'; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

catAll() { find "$1" -name '*.txt' -type f -print0 | sort -z | xargs -0 cat; }
# The same files eight at a time, as the journal reads them: what the mount lets any reader gain
# from reading several files at once.
catEight() { find "$1" -name '*.txt' -type f -print0 | sort -z | xargs -0 -P 8 -n 16 cat; }
journalAll() { "$journal" --csv "$state/out.csv" "$1"; }

declare -A times
for ((r = 0; r < rounds; r++)); do
    for where in share disk; do
        folder=$mounted
        [[ $where == disk ]] && folder=$served
        # Alternate which goes first, so that neither always meets a warmer server.
        if ((r % 2)); then
            times[$where-journal]+="$(seconds journalAll "$folder") "
            times[$where-cat]+="$(seconds catAll "$folder") "
            times[$where-cat8]+="$(seconds catEight "$folder") "
        else
            times[$where-cat8]+="$(seconds catEight "$folder") "
            times[$where-cat]+="$(seconds catAll "$folder") "
            times[$where-journal]+="$(seconds journalAll "$folder") "
        fi
    done
done
grep -q "^Прочитано файлов: $files" <("$journal" --csv "$state/out.csv" "$mounted" 2>/dev/null) ||
    echo "warning: the journal did not read all $files files over the share" >&2

m() { tr ' ' '\n' <<<"${times[$1]}" | grep . | median; }
share_journal=$(m share-journal)
share_cat=$(m share-cat)
ratio=$(quotient "$share_journal" "$share_cat")
printf '%-40s %8s %8s %7s %10s %7s\n' "$files files, seconds (median of $rounds)" journal cat ratio \
    "cat 8 at once" ratio
for where in share disk; do
    label="over the Samba share (smbnetfs)"
    [[ $where == disk ]] && label="on the server's disk"
    printf '%-40s %8.3f %8.3f %6.2fx %10.3f %6.2fx\n' "$label" "$(m $where-journal)" \
        "$(m $where-cat)" "$(quotient "$(m $where-journal)" "$(m $where-cat)")" "$(m $where-cat8)" \
        "$(quotient "$(m $where-cat8)" "$(m $where-cat)")"
done
echo "rounds, share: journal ${times[share-journal]}; cat ${times[share-cat]}; cat 8 at once ${times[share-cat8]}"
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
missed=0
for target in 1.5 0.5; do
    if awk -v r="$ratio" -v t="$target" 'BEGIN {exit !(r <= t)}'; then
        echo "target: the share read within ${target}x of sequential cat: met"
    else
        echo "target: the share read within ${target}x of sequential cat: MISSED"
        missed=1
    fi
done
((missed == 0)) || exit 2
