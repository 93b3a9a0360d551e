#!/usr/bin/env bash
# A company folder reached over sshfs (a FUSE network mount on loopback): the
# admin tool reads it (check, export) and refuses to change it, saying why.
#   sshfs_company.sh NORVANE_ADMIN
set -euo pipefail
admin=$1
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "an sshd and a FUSE mount of the test's own need root"
for tool in sshfs /usr/sbin/sshd ssh-keygen fusermount; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (Debian sshfs, openssh-server)"
done
[ -c /dev/fuse ] || skip "no /dev/fuse here"

work=$(mktemp -d /tmp/norvane-sshfs.XXXXXX)
cleanup() {
    fusermount -u "$work/mnt" 2>/dev/null || true
    [ -f "$work/sshd.pid" ] && kill "$(cat "$work/sshd.pid")" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/mnt" /run/sshd
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
chmod 600 "$work/authorized_keys"
port=$((20000 + $$ % 20000))
cat >"$work/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
Subsystem sftp internal-sftp
PidFile $work/sshd.pid
CONF
/usr/sbin/sshd -f "$work/sshd_config"
for _ in $(seq 50); do [ -s "$work/sshd.pid" ] && break; sleep 0.1; done

"$admin" create "$work/served/" 1 >/dev/null
printf 'Cli_code,Cli_name\nC1,Client One\n' >"$work/one.csv"
"$admin" import "$work/served/1" cli "$work/one.csv" >/dev/null
sshfs -p "$port" -o IdentityFile="$work/client_key",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null \
    "root@127.0.0.1:$work/served" "$work/mnt"
company="$work/mnt/1"

"$admin" check "$company" >"$work/check.log" 2>&1 || true
grep -q "file system fuse.sshfs, a network file system" "$work/check.log" ||
    { cat "$work/check.log"; fail "check does not name the network file system"; }
"$admin" export "$company" cli "$work/out.csv" >/dev/null || fail "a company over sshfs cannot be read"
grep -q '^C1,Client One' "$work/out.csv" || { cat "$work/out.csv"; fail "the export lacks the client"; }
printf 'Cli_code,Cli_name\nC2,Client Two\n' >"$work/two.csv"
if "$admin" import "$company" cli "$work/two.csv" >"$work/import.log" 2>&1; then
    fail "a change was written over sshfs"
fi
grep -q "network file system (fuse.sshfs)" "$work/import.log" && grep -q "norvane-admin copy" "$work/import.log" ||
    { cat "$work/import.log"; fail "the refusal does not say why"; }
echo "sshfs company: read, check names fuse.sshfs, change refused"
