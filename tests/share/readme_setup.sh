#!/usr/bin/env bash
# The README's set-up for a school's file server, run as a technician types it: the shell
# blocks of its section "In a school", each marked by a comment "<!-- ROLE NAME -->", in the
# README's order, unchanged. ROLE says who runs a block: "server" (root on the server),
# "pupil-root" (root on a pupil's computer), "pupil" and "teacher" (their desktop users).
# Between the blocks the pupil saves with the quiz's own writer (save_results) through smbnetfs
# and sshfs, the files are checked on the server's disk, the teacher reads them with the journal,
# and once the README has made the folder read-only a save must fail with "File access denied".
#
# One machine plays the server and both desktops, in namespaces of the run's own: a network of
# its own (so that smbd and sshd take their standard ports, 445 and 22, on its loopback, and
# SERVER names it there), a process tree of its own (whatever it started ends with it) and a
# mount table of its own, in which /etc and Samba's folders are overlays of the machine's own
# whose changes stay in memory, and /home, /srv and /run are empty. The accounts, smb.conf and
# sshd_config the README makes or edits so never reach the machine's files, and nothing of it
# is left when the run ends, however it ends.
#
# Usage: readme_setup.sh README SAVE_RESULTS JOURNAL WORK_DIR
set -euo pipefail

# need, and WAIT, as the end-to-end scripts have them; failures are said as this script's own.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

fail() {
    echo "readme_setup.sh: $*" >&2
    exit 1
}

# What the README promises, checked here: the class folder on the server's disk and as each
# mount shows it to a desktop user, and the folder sshfs mounts on.
served=/srv/school/10А
smb_folder=Сеть/SERVER/10A
ssh_folder=Класс

# The blocks of the README's section, one file each, in order: NN-ROLE-NAME.sh. Every sh block
# of the section must be marked, so that none goes untested.
extract() {
    local readme=$1 out=$2 n=0 state=outside line file=
    local marker='^<!-- (server|pupil-root|pupil|teacher) ([a-z0-9-]+) -->$'
    while IFS= read -r line; do
        case $state in
        outside) [[ $line == "## In a school:"* ]] && state=text ;;
        text)
            if [[ $line =~ $marker ]]; then
                n=$((n + 1))
                file=$(printf '%s/%02d-%s-%s.sh' "$out" "$n" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}")
                state=marked
            elif [[ $line == '```'* ]]; then
                fail "README: a block of the school's section has no marker comment: $line"
            elif [[ $line == '## '* ]]; then
                break
            fi
            ;;
        marked)
            [[ $line == '```sh' ]] || fail "README: $(basename "$file") is not followed by a sh block"
            : >"$file"
            state=block
            ;;
        block)
            if [[ $line == '```' ]]; then
                state=text
            else
                printf '%s\n' "$line" >>"$file"
            fi
            ;;
        esac
    done <"$readme"
    [[ $state == text ]] || fail "README: the school's section or its last block does not end"
}

# --- The machine as the README's commands find it ---

# The calls the README makes of the system's package manager and service manager. apt-get
# installs nothing here (no network): the packages must be installed already, and the
# services start as Debian's packages start them. systemctl acts as systemd would on Debian's
# units: smbd runs in the foreground with no process group; sshd reloads on SIGHUP; a restart
# of smbd ends its connections, one of ssh does not.
write_prelude() {
    cat <<EOF
log=$(printf %q "$log")
EOF
    cat <<'EOF'
listening() { (: </dev/tcp/127.0.0.1/"$1") 2>/dev/null; }
await_port() {
    local deadline=$((SECONDS + 30))
    until listening "$1"; do
        ((SECONDS < deadline)) || { echo "nothing listens on port $1 after 30 s" >&2; return 1; }
        sleep 0.1
    done
}
alive() { [[ -s /run/test-$1.pid ]] && kill -0 "$(cat /run/test-$1.pid)" 2>/dev/null; }
# The process and its descendants.
tree() {
    local child
    echo "$1"
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null || true); do tree "$child"; done
}
# Ends a unit's main process ("main": sshd's KillMode=process, its sessions stay) or all its
# processes ("all": smbd's connections too).
stop() {
    local pids pid deadline=$((SECONDS + 10))
    alive "$1" || return 0
    if [[ $2 == all ]]; then
        mapfile -t pids < <(tree "$(cat "/run/test-$1.pid")")
    else
        pids=("$(cat "/run/test-$1.pid")")
    fi
    kill "${pids[@]}" 2>/dev/null || true
    for pid in "${pids[@]}"; do
        while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.05; done
        kill -KILL "$pid" 2>/dev/null || true
    done
    rm -f "/run/test-$1.pid"
}
start() {
    case $1 in
    smbd)
        # A mistyped parameter in smb.conf fails here, where smbd would pass over it.
        local said
        said=$(testparm -s 2>&1 >/dev/null) && [[ $said != *"Unknown parameter"* ]] ||
            { echo "$said" >&2; return 1; }
        setsid smbd --foreground --no-process-group </dev/null >>"$log/smbd.out" 2>&1 &
        echo $! >/run/test-smbd.pid
        await_port 445
        ;;
    ssh)
        # systemd makes the unit's runtime folder (RuntimeDirectory=sshd).
        mkdir -p /run/sshd
        /usr/sbin/sshd -t
        setsid /usr/sbin/sshd -D -e </dev/null >>"$log/sshd.out" 2>&1 &
        echo $! >/run/test-ssh.pid
        await_port 22
        ;;
    esac
}
systemctl() {
    local verb=$1 unit=${2%.service}
    (($# == 2)) || { echo "systemctl: usage: systemctl VERB UNIT" >&2; return 1; }
    [[ $unit == sshd ]] && unit=ssh
    case $unit in smbd | ssh) ;; *) echo "systemctl: no unit $2 here" >&2; return 1 ;; esac
    case $verb in
    start) alive "$unit" || start "$unit" ;;
    stop) stop "$unit" all ;;
    restart)
        if [[ $unit == smbd ]]; then stop smbd all; else stop ssh main; fi
        start "$unit"
        ;;
    reload)
        alive "$unit" || { echo "$unit.service is not active, cannot reload." >&2; return 1; }
        if [[ $unit == smbd ]]; then
            smbcontrol smbd reload-config
        else
            # sshd executes itself anew on SIGHUP and listens again: wait for its word.
            local listened deadline=$((SECONDS + 30))
            listened=$(grep -c '^Server listening on 0.0.0.0' "$log/sshd.out")
            /usr/sbin/sshd -t && kill -HUP "$(cat /run/test-ssh.pid)"
            until (($(grep -c '^Server listening on 0.0.0.0' "$log/sshd.out") > listened)); do
                ((SECONDS < deadline)) || { echo "sshd did not listen again after 30 s" >&2; return 1; }
                sleep 0.05
            done
        fi
        ;;
    *) echo "systemctl: $verb is not used here" >&2; return 1 ;;
    esac
}
apt-get() {
    local package status
    [[ $1 == install ]] || { echo "apt-get: only install is used here" >&2; return 1; }
    shift
    for package in "$@"; do
        [[ $package == -* ]] && continue
        status=$(dpkg-query -W -f '${Status}' "$package" 2>/dev/null || true)
        [[ $status == "install ok installed" ]] || {
            echo "apt-get: $package is not installed on this machine; ./setup --tests installs it" >&2
            return 1
        }
        case $package in
        samba) systemctl start smbd ;;
        openssh-server) systemctl start ssh ;;
        esac
    done
}
EOF
}

# Makes this mount namespace the school: see the top of the file.
private_machine() {
    local scratch=$work/ns dir name
    mkdir -p "$scratch" "$log/samba"
    mount -t tmpfs -o mode=700 tmpfs "$scratch"
    for dir in /etc /var/lib/samba /var/cache/samba; do
        name=${dir//\//_}
        mkdir -p "$scratch/$name.upper" "$scratch/$name.work"
        mount -t overlay overlay \
            -o "lowerdir=$dir,upperdir=$scratch/$name.upper,workdir=$scratch/$name.work" "$dir"
    done
    for dir in /run /home /srv; do
        mount -t tmpfs tmpfs "$dir"
    done
    mount --bind "$log/samba" /var/log/samba
    # A desktop's udev lets every user open /dev/fuse (mode 666), as a FUSE mount by the
    # desktop user needs; this machine may have no udev, so the run has a node of its own.
    mknod "$scratch/fuse" c 10 229
    chmod 666 "$scratch/fuse"
    mount --bind "$scratch/fuse" /dev/fuse
    ip link set lo up
    echo '127.0.0.1 SERVER' >>/etc/hosts
    # The stricter of sshd's two ways: without PAM it refuses the locked account that useradd
    # makes, which the README's "usermod -p '*'" must unlock; with PAM (Debian's default) it
    # lets a locked account in with a key either way.
    mkdir -p /etc/ssh/sshd_config.d
    echo 'UsePAM no' >/etc/ssh/sshd_config.d/test-no-pam.conf
    [[ -e /etc/ssh/ssh_host_ed25519_key ]] || ssh-keygen -A >/dev/null
    # The technician's working folder on the server, where the pupils' keys are brought.
    mkdir -p /srv/technician
    # The desktop users of a pupil's and the teacher's computer.
    useradd --create-home --shell /bin/bash pupil
    useradd --create-home --shell /bin/bash teacher
}

# Runs one block as ROLE, its output in the log. The password (made for the run) is standard
# input: twice for smbpasswd, once for the pupil's "read".
run_block() {
    local role=$1 block=$2 script out
    script=/run/test-blocks/$(basename "$block")
    out=$log/$(basename "$block" .sh).log
    mkdir -p /run/test-blocks
    chmod 755 /run/test-blocks
    {
        echo 'set -eo pipefail'
        case $role in
        server | pupil-root) cat /run/test-prelude.sh ;;
        teacher)
            # The window would wait for the teacher; the same command writes the table instead.
            printf 'suvelar-journal() { %q --csv ~/journal.csv "$@" >~/journal.out 2>&1; }\n' "$journal"
            ;;
        esac
        cat "$block"
    } >"$script"
    chmod 644 "$script"
    echo "--- $(basename "$block") as $role" >>"$out"
    # A here-string, not a pipe: a block that reads nothing must not fail the writer.
    case $role in
    server) (cd /srv/technician && bash "$script" <<<"$password"$'\n'"$password") ;;
    pupil-root) (cd / && bash "$script" </dev/null) ;;
    pupil | teacher) as "$role" bash "$script" <<<"$password"$'\n'"$password" ;;
    esac >>"$out" 2>&1 || {
        cat "$out" >&2
        fail "$(basename "$block") failed as $role"
    }
}

# A command as a desktop user, in a login's environment.
as() {
    local user=$1
    shift
    (cd "/home/$user" && runuser -u "$user" -- env -i HOME="/home/$user" USER="$user" \
        LOGNAME="$user" SHELL=/bin/bash PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 "$@")
}

wait_for() {
    local what=$1 deadline=$((SECONDS + WAIT))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "$what: not within $WAIT s"
        sleep 0.1
    done
}

answers=(123412341234123412 4321432143214321-- 111122223333444411)

# The pupil saves NAME through the folder FOLDER (relative to the home): the file must be on
# the server's disk, byte for byte what the same writer makes on a local disk.
save_onto_share() {
    local folder=$1 name=$2 given=$3 reference=/run/test-reference/$2
    as pupil "$save" "/home/pupil/$folder/$name" Иванов Иван Иванович 10А "$given" </dev/null ||
        fail "saving $name into ~/$folder failed"
    mkdir -p /run/test-reference
    "$save" "$reference" Иванов Иван Иванович 10А "$given" </dev/null
    cmp -s "$reference" "$served/$name" || fail "$served/$name is not the file saved into ~/$folder"
    [[ $(stat -c %U:%G "$served/$name") == class10a:class10a ]] ||
        fail "$served/$name belongs to $(stat -c %U:%G "$served/$name"), not to the class account"
}

# Every file in the class folder on the server's disk, hidden ones too, with its checksum.
listing() {
    (cd "$served" && find . -type f -exec sha256sum {} + | sort)
}

# A save into the read-only folder: an existing file and a new name are both refused with the
# quiz's message, the server's disk is as it was, and the files still read through the mount.
refused_on_share() {
    local folder=$1 name message before
    before=$(listing)
    for name in "${saved[@]}"; do
        as pupil cat "/home/pupil/$folder/$name" | cmp -s - "$served/$name" ||
            fail "$name does not read through the read-only ~/$folder"
    done
    for name in "${saved[@]}" Новый.txt; do
        if message=$(as pupil "$save" "/home/pupil/$folder/$name" Иванов Иван Иванович 10А \
            "${answers[2]}" </dev/null 2>&1); then
            fail "a save of $name into the read-only ~/$folder succeeded"
        fi
        [[ $message == "File access denied" ]] ||
            fail "a save of $name into the read-only ~/$folder said \"$message\", not \"File access denied\""
    done
    [[ $(listing) == "$before" ]] ||
        fail "the refused saves into ~/$folder changed the server's folder"
}

# What the test does around the README's blocks, by ROLE and NAME.
before_block() {
    case $1-$2 in
    teacher-*)
        # The teacher mounts the share as a pupil's computer does.
        local block
        if ! as teacher mountpoint -q "/home/teacher/${smb_folder%%/*}"; then
            for block in "$blocks"/*-pupil-smbnetfs*.sh; do
                run_block teacher "$block"
            done
        fi
        wait_for "the class folder on the teacher's computer" as teacher ls "/home/teacher/$smb_folder"
        ;;
    server-ssh-key)
        # The pupil's public key, brought to the server under the name the README gives it.
        local name
        name=$(grep -o '[^ ]*\.pub' "$3" | head -n1)
        [[ -n $name ]] || fail "README: the server's key step names no .pub file"
        cp /home/pupil/.ssh/id_ed25519.pub "/srv/technician/$name"
        ;;
    esac
}

after_block() {
    case $1-$2 in
    pupil-smbnetfs-mount)
        wait_for "the class folder through smbnetfs" as pupil ls "/home/pupil/$smb_folder"
        save_onto_share "$smb_folder" Иванов.txt "${answers[0]}"
        saved+=(Иванов.txt)
        ;;
    pupil-sshfs-mount)
        wait_for "the class folder through sshfs" as pupil mountpoint -q "/home/pupil/$ssh_folder"
        save_onto_share "$ssh_folder" Петров.txt "${answers[1]}"
        saved+=(Петров.txt)
        ;;
    teacher-journal)
        cp /home/teacher/journal.csv /home/teacher/journal.out "$log/"
        grep -qx "Прочитано файлов: ${#saved[@]}, пропущено: 0, .*" /home/teacher/journal.out ||
            fail "the journal on the teacher's computer said: $(cat /home/teacher/journal.out)"
        local name
        for name in "${saved[@]}"; do
            grep -q "^/home/teacher/$smb_folder/$name," /home/teacher/journal.csv ||
                fail "the journal's table has no row for $name"
        done
        ;;
    server-samba-readonly)
        # The restart ended the pupil's connection; smbnetfs connects again by itself.
        wait_for "the class folder through smbnetfs after the restart" as pupil ls "/home/pupil/$smb_folder"
        refused_on_share "$smb_folder"
        ;;
    server-ssh-readonly)
        refused_on_share "$ssh_folder"
        ;;
    esac
}

inside() {
    local block base role name
    private_machine
    write_prelude >/run/test-prelude.sh
    password=$(head -c 12 /dev/urandom | base64)
    saved=()
    for block in "$blocks"/*.sh; do
        base=$(basename "$block" .sh)
        base=${base#*-}
        case $base in
        pupil-root-*) role=pupil-root ;;
        *) role=${base%%-*} ;;
        esac
        name=${base#"$role"-}
        before_block "$role" "$name" "$block"
        run_block "$role" "$block"
        after_block "$role" "$name"
    done
    echo "readme_setup.sh: $(find "$blocks" -name '*.sh' | wc -l) steps of the README run as written"
}

if [[ ${1:-} == --inside ]]; then
    save=$2 journal=$3 work=$4 blocks=$4/blocks log=$4/log
    inside
    exit 0
fi

(($# == 4)) || fail "usage: readme_setup.sh README SAVE_RESULTS JOURNAL WORK_DIR"
save=$(realpath "$2")
journal=$(realpath "$3")
work=$4
need unshare smbd smbcontrol testparm smbnetfs sshd sshfs ssh-keygen runuser ip mountpoint
[[ -e /dev/fuse ]] || fail "no /dev/fuse on this machine"
((EUID == 0)) || fail "needs root, for namespaces and accounts of its own"
rm -rf "$work"
mkdir -p "$work/blocks" "$work/log"
work=$(realpath "$work")
extract "$1" "$work/blocks"
for step in server-samba pupil-smbnetfs-mount pupil-sshfs-mount server-ssh-key teacher-journal \
    server-samba-readonly server-ssh-readonly; do
    compgen -G "$work/blocks/*-$step.sh" >/dev/null || fail "README: no step \"${step/-/ }\""
done
# unshare holds back SIGTERM and SIGINT; a SIGKILL ends it, and with it (--kill-child) the
# namespace's first process, which takes every other process of the namespace along.
unshare --mount --net --pid --mount-proc --propagation private --kill-child \
    bash "$0" --inside "$save" "$journal" "$work" &
inner=$!
trap 'kill -KILL "$inner" 2>/dev/null; exit 130' INT TERM
wait "$inner"
