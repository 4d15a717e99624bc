# Shared by the scripts that run the program under mpirun and compare its trees with a
# one-process run's. Source it after setting `mpiexec` and `mcgrain`.
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# Unbound, so that every process may use the CPUs its threads ask for.
launch() { "$mpiexec" --oversubscribe --bind-to none --allow-run-as-root "$@"; }

# `on N ARGS...`: the program on N processes (N = 0: without mpirun at all).
on() {
  local np=$1
  shift
  if [ "$np" = 0 ]; then "$mcgrain" "$@"; else launch -np "$np" "$mcgrain" "$@"; fi
}

# `run DIR NP ARGS...`: the run's tree in DIR/tree, with the lines and files that tell
# the time, the lock's process id or the run's history (an extension's comment, the
# checkpoint interval) left out of run.params.
run() {
  local dir=$1 np=$2
  shift 2
  mkdir -p "$dir/tree"
  on "$np" "$@" --root "$dir/tree" > "$dir/out" 2> "$dir/err"
  local rc=$?
  settle "$dir"
  return $rc
}

settle() {
  rm -f "$1/tree/MC/mcgrain.lock"
  [ -f "$1/tree/run.params" ] && sed -i '/^# written /d; /^# extended after step /d' "$1/tree/run.params"
  return 0
}

# The trees of two runs, file for file; `excluded` names left out (diff -x patterns).
same() {
  local a=$1 b=$2 what=$3
  shift 3
  local ex=()
  for x in "$@"; do ex+=(-x "$x"); done
  diff -r "${ex[@]}" "$a/tree" "$b/tree" > "$b/diff" || fail "$what: the files differ: $(head -c 400 "$b/diff")"
}
