# Sourced by the bench scripts that measure at a given process count.
# start_extra_processes N starts N sleeping processes; end_extra_processes ends them by pid;
# process_count prints how many processes the machine has.
extra_pids=()
start_extra_processes() {
  local i
  for ((i = 0; i < $1; i++)); do
    sleep 100000 </dev/null >/dev/null 2>&1 &
    extra_pids+=($!)
  done
}
end_extra_processes() {
  [ "${#extra_pids[@]}" -gt 0 ] && kill "${extra_pids[@]}" 2>/dev/null || true
}
process_count() {
  (shopt -s nullglob; pids=(/proc/[0-9]*); echo "${#pids[@]}")
}
