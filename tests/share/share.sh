#!/usr/bin/env bash
# A school's file server on this machine, for the tests: a class folder served by Samba and by
# SSH (SFTP) on the loopback address, each mounted here through FUSE (smbnetfs, sshfs), as a
# pupil's computer would see it. Everything lives under one state folder: the servers'
# configuration, their private, lock, state, cache and pid folders, the served folders and the
# mount points. Both servers act for the user "nobody", the pupils' account on the server.
#
#   share.sh up STATE            starts both servers and both mounts; prints nothing
#   share.sh down STATE          unmounts and stops whatever of STATE still runs
#   share.sh stop KIND STATE     stops a server (KIND: smb or ssh); its mount stays
#   share.sh start KIND STATE    starts it again, writable
#   share.sh readonly KIND STATE starts it again, serving the folder read-only
#
# After "up", STATE/smb.folder and STATE/ssh.folder hold the class folder's path as mounted,
# STATE/smb.served and STATE/ssh.served its path on the server.
set -euo pipefail

# need, and WAIT, as the end-to-end scripts have them; failures are said as this script's own.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

fail() {
    echo "share.sh: $*" >&2
    exit 1
}

free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Whether the process runs (a zombie does not).
running() {
    [[ -r /proc/$1/stat ]] && [[ $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) != Z ]]
}

# The process and all its descendants, parents first.
tree() {
    local child
    echo "$1"
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null || true); do
        tree "$child"
    done
}

# Ends the process whose id STATE/$1.pid holds, with its descendants (smbd's and sshd's
# per-connection children outlive their parent otherwise).
stop_pid() {
    local file=$state/$1.pid pids pid deadline
    [[ -s $file ]] || return 0
    mapfile -t pids < <(tree "$(cat "$file")")
    kill "${pids[@]}" 2>/dev/null || true
    deadline=$((SECONDS + 10))
    for pid in "${pids[@]}"; do
        while running "$pid" && ((SECONDS < deadline)); do sleep 0.05; done
        if running "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
    done
    rm -f "$file"
}

wait_until() {
    local what=$1 deadline=$((SECONDS + WAIT))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || fail "$what: not within $WAIT s"
        sleep 0.1
    done
}

listening() { /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $1), 1)" 2>/dev/null; }

# --- Samba ---

smb_config() {
    local readonly=$1 dir=$state/smb
    cat >"$dir/smb.conf" <<EOF
[global]
  netbios name = CLASSROOM
  workgroup = SCHOOL
  server role = standalone server
  smb ports = $(cat "$dir/port")
  interfaces = 127.0.0.1
  bind interfaces only = yes
  disable netbios = yes
  server services = -nbt
  private dir = $dir/private
  lock directory = $dir/lock
  state directory = $dir/state
  cache directory = $dir/cache
  pid directory = $dir/pid
  ncalrpc dir = $dir/ncalrpc
  log file = $dir/log.%m
  passdb backend = tdbsam:$dir/private/passdb.tdb
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
[class]
  path = $state/served/smb
  valid users = nobody
  read only = $readonly
EOF
}

start_smb() {
    local dir=$state/smb preload=()
    smb_config "$1"
    # The tests' gate on the server's renames, where one was built: idle until its file exists.
    [[ -s $dir/preload ]] &&
        preload=("LD_PRELOAD=$(cat "$dir/preload")" "SUVELAR_RENAME_GATE=$dir/gate/rename")
    env "${preload[@]}" setsid smbd -F --no-process-group -s "$dir/smb.conf" --debug-stdout -d1 \
        >>"$dir/smbd.log" 2>&1 </dev/null &
    echo $! >"$state/smbd.pid"
    wait_until "smbd on port $(cat "$dir/port")" listening "$(cat "$dir/port")"
}

# smbnetfs shows the network under its mount point: host:port/share. $1 numbers a further
# pupil's computer, each with a mount of its own: STATE/smb$1.folder.
mount_smb() {
    local n=${1:-} dir=$state/smb client=$state/smb/client${1:-}
    mkdir -p "$client/.smb" "$state/mnt/smb$n"
    chmod 700 "$client/.smb"
    printf '[global]\n  client min protocol = SMB2\n  disable netbios = yes\n' >"$client/.smb/smb.conf"
    # smbnetfs refuses an auth line in a file others may read.
    printf 'auth "nobody" "%s"\nsmb_query_browsers "false"\n' "$(cat "$dir/password")" \
        >"$client/.smb/smbnetfs.conf"
    chmod 600 "$client/.smb/smbnetfs.conf"
    HOME=$client setsid smbnetfs "$state/mnt/smb$n" -f \
        -o "config=$client/.smb/smbnetfs.conf,log_file=$dir/smbnetfs$n.log" \
        >>"$dir/smbnetfs$n.out" 2>&1 </dev/null &
    echo $! >"$state/smbnetfs$n.pid"
    echo "$state/mnt/smb$n/127.0.0.1:$(cat "$dir/port")/class" >"$state/smb$n.folder"
    wait_until "the class folder through smbnetfs" ls "$(cat "$state/smb$n.folder")" >/dev/null 2>&1
}

# --- SSH ---

start_ssh() {
    local dir=$state/ssh sftp=(internal-sftp)
    [[ $1 == yes ]] && sftp+=(-R)
    cat >"$dir/sshd_config" <<EOF
Port $(cat "$dir/port")
ListenAddress 127.0.0.1
HostKey $dir/host_key
PidFile none
AuthorizedKeysFile $dir/authorized_keys
AllowUsers nobody
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
ForceCommand ${sftp[*]}
Subsystem sftp ${sftp[*]}
EOF
    # sshd insists on its privilege separation folder, which the system package leaves to the
    # init system to make.
    mkdir -p /run/sshd
    setsid /usr/sbin/sshd -D -e -f "$dir/sshd_config" >>"$dir/sshd.log" 2>&1 </dev/null &
    echo $! >"$state/sshd.pid"
    wait_until "sshd on port $(cat "$dir/port")" listening "$(cat "$dir/port")"
}

# reconnect: a school's mount outlives a restart of the server; no directory cache: the
# teacher's window sees other computers' files at once, not up to 20 seconds later.
mount_ssh() {
    local dir=$state/ssh
    mkdir -p "$state/mnt/ssh"
    setsid sshfs -f "nobody@127.0.0.1:$state/served/ssh" "$state/mnt/ssh" -p "$(cat "$dir/port")" \
        -o "IdentityFile=$dir/client_key,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null" \
        -o BatchMode=yes,reconnect,ServerAliveInterval=2,ServerAliveCountMax=2,dir_cache=no \
        >>"$dir/sshfs.log" 2>&1 </dev/null &
    echo $! >"$state/sshfs.pid"
    echo "$state/mnt/ssh" >"$state/ssh.folder"
    wait_until "the class folder through sshfs" mountpoint -q "$state/mnt/ssh"
}

# --- Commands ---

up() {
    need smbd smbnetfs sshd sshfs ssh-keygen fusermount mountpoint
    [[ -e /dev/fuse ]] || fail "no /dev/fuse on this machine"
    local kind folder
    mkdir -p "$state"
    # The servers act for "nobody", who must reach the served folders.
    folder=$state
    while [[ $folder != / ]]; do
        (($(stat -c %a "$folder") % 2)) || fail "$folder is closed to other users"
        folder=$(dirname "$folder")
    done
    for kind in smb ssh; do
        mkdir -p "$state/served/$kind" "$state/$kind"
        chmod 1777 "$state/served/$kind"
        echo "$state/served/$kind" >"$state/$kind.served"
        free_port >"$state/$kind/port"
    done
    mkdir -p "$state"/smb/{private,lock,state,cache,pid,ncalrpc}
    echo "${SUVELAR_RENAME_GATE_LIB:-}" >"$state/smb/preload"
    # The server marks the gate reached as the pupils' account.
    mkdir -p "$state/smb/gate"
    chmod 1777 "$state/smb/gate"
    # The pupils' account on the server, with a password made for this run.
    (umask 077 && head -c 12 /dev/urandom | base64 >"$state/smb/password")
    smb_config no
    printf '%s\n%s\n' "$(cat "$state/smb/password")" "$(cat "$state/smb/password")" |
        pdbedit -s "$state/smb/smb.conf" -a -u nobody -t >/dev/null
    ssh-keygen -q -t ed25519 -N '' -f "$state/ssh/host_key"
    ssh-keygen -q -t ed25519 -N '' -f "$state/ssh/client_key"
    cp "$state/ssh/client_key.pub" "$state/ssh/authorized_keys"
    start_smb no
    mount_smb
    # Further pupils' computers, for saves of one name from several mounts at once.
    for n in $extra_smb_mounts; do mount_smb "$n"; done
    start_ssh no
    mount_ssh
}

down() {
    local kind n points=(smb ssh)
    for n in $extra_smb_mounts; do points+=("smb$n"); done
    for kind in "${points[@]}"; do
        if mountpoint -q "$state/mnt/$kind" 2>/dev/null; then
            fusermount -u "$state/mnt/$kind" 2>/dev/null || umount -l "$state/mnt/$kind" || true
        fi
    done
    for n in $extra_smb_mounts; do stop_pid "smbnetfs$n"; done
    for kind in smbnetfs sshfs smbd sshd; do
        stop_pid "$kind"
    done
}

extra_smb_mounts="2 3 4 5 6"

command=${1:-}
case $command in
up | down)
    (($# == 2)) || fail "usage: share.sh $command STATE"
    state=$2
    "$command"
    ;;
stop | start | readonly)
    if (($# != 3)) || [[ $2 != smb && $2 != ssh ]]; then
        fail "usage: share.sh $command smb|ssh STATE"
    fi
    state=$3
    stop_pid "${2}d"
    case $command in
    start) "start_$2" no ;;
    readonly) "start_$2" yes ;;
    esac
    ;;
*) fail "usage: share.sh up|down|stop|start|readonly ..." ;;
esac
