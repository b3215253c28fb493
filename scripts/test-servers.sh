#!/usr/bin/env bash
# The servers the transfer tests run against, from Debian's packages, each
# on a free loopback port with its own configuration in a temporary folder:
#   HTTP  Python's http.server (Debian's /usr/bin/python3)
#   FTP   pyftpdlib, one user with a password made up for the run
#   SFTP  OpenSSH's sshd, key login only, with a host key and a user key
#         made for the run
#   WebDAV nginx with its dav methods and the dav-ext module (PROPFIND)
#   FTP with faults: tests/support/fault_ftp_server.py, which fails on
#         purpose for names starting with "drop-", "full-", "norename-" or
#         "badsize-" and serves other names normally
# All of them serve the same folder. Meant to be sourced:
#
#   source scripts/test-servers.sh
#   start_test_servers "$folder"   # exports the variables below
#   ...
#   stop_test_servers              # the caller's EXIT trap runs it
#
#   SHADOW_TEST_SERVER_ROOT  the folder served (tests put their files there)
#   SHADOW_TEST_HTTP_URL     http://127.0.0.1:PORT
#   SHADOW_TEST_FTP_URL      ftp://USER:PASSWORD@127.0.0.1:PORT
#   SHADOW_TEST_SFTP_URL     sftp://USER@127.0.0.1:PORT (paths are absolute)
#   SHADOW_TEST_SSH_KEY      the user's private key file
#   SHADOW_TEST_SSH_KNOWN_HOSTS  a known-hosts file naming the server's key
#   SHADOW_TEST_DAV_URL      http://127.0.0.1:PORT (WebDAV, the same folder)
#   SHADOW_TEST_FAULT_FTP_URL  ftp://USER:PASSWORD@127.0.0.1:PORT
test_server_pids=()

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

wait_for_port() { # port name
  local i
  for ((i = 0; i < 100; i++)); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "test servers: $2 did not start on port $1" >&2
  return 1
}

start_test_servers() { # folder
  local dir=$1 port
  mkdir -p "$dir/root" "$dir/ssh"
  export SHADOW_TEST_SERVER_ROOT="$dir/root"

  port=$(free_port)
  /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$dir/root" \
    >"$dir/http.log" 2>&1 &
  test_server_pids+=($!)
  wait_for_port "$port" "http.server"
  export SHADOW_TEST_HTTP_URL="http://127.0.0.1:$port"

  local password
  password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  port=$(free_port)
  /usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p "$port" -d "$dir/root" -u shadow -P "$password" -w \
    >"$dir/ftp.log" 2>&1 &
  test_server_pids+=($!)
  wait_for_port "$port" "pyftpdlib"
  export SHADOW_TEST_FTP_URL="ftp://shadow:$password@127.0.0.1:$port"

  # sshd wants its privilege separation folder and an absolute path.
  [[ -d /run/sshd ]] || { [[ $(id -u) -eq 0 ]] && mkdir -p /run/sshd || sudo mkdir -p /run/sshd; }
  ssh-keygen -q -t ecdsa -b 256 -N '' -f "$dir/ssh/host_key"
  ssh-keygen -q -t ecdsa -b 256 -N '' -f "$dir/ssh/user_key"
  cp "$dir/ssh/user_key.pub" "$dir/ssh/authorized_keys"
  chmod 600 "$dir/ssh/authorized_keys"
  port=$(free_port)
  cat >"$dir/ssh/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $dir/ssh/host_key
PidFile $dir/ssh/sshd.pid
AuthorizedKeysFile $dir/ssh/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
Subsystem sftp internal-sftp
CONFIG
  /usr/sbin/sshd -D -e -f "$dir/ssh/sshd_config" >"$dir/sshd.log" 2>&1 &
  test_server_pids+=($!)
  wait_for_port "$port" "sshd"
  echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$dir/ssh/host_key.pub")" >"$dir/ssh/known_hosts"
  export SHADOW_TEST_SFTP_URL="sftp://$(id -un)@127.0.0.1:$port"
  export SHADOW_TEST_SSH_KEY="$dir/ssh/user_key"
  export SHADOW_TEST_SSH_KNOWN_HOSTS="$dir/ssh/known_hosts"

  # nginx's workers must be able to write the folder: started as root they
  # would run as another user and fail every PUT with a misleading 500.
  mkdir -p "$dir/nginx"
  port=$(free_port)
  local user_line=""
  [[ $(id -u) -eq 0 ]] && user_line="user root root;"
  cat >"$dir/nginx/nginx.conf" <<CONFIG
load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;
$user_line
daemon off;
worker_processes 1;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log;
events { worker_connections 64; }
http {
  access_log $dir/nginx/access.log;
  client_body_temp_path $dir/nginx/body;
  proxy_temp_path $dir/nginx/proxy;
  fastcgi_temp_path $dir/nginx/fastcgi;
  uwsgi_temp_path $dir/nginx/uwsgi;
  scgi_temp_path $dir/nginx/scgi;
  server {
    listen 127.0.0.1:$port;
    root $dir/root;
    client_max_body_size 0;
    dav_methods PUT DELETE MKCOL COPY MOVE;
    dav_ext_methods PROPFIND OPTIONS;
    create_full_put_path on;
    dav_access user:rw group:r all:r;
  }
}
CONFIG
  /usr/sbin/nginx -p "$dir/nginx" -c "$dir/nginx/nginx.conf" >"$dir/nginx.log" 2>&1 &
  test_server_pids+=($!)
  wait_for_port "$port" "nginx"
  export SHADOW_TEST_DAV_URL="http://127.0.0.1:$port"

  port=$(free_port)
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../tests/support/fault_ftp_server.py" \
    "$port" "$dir/root" shadow "$password" >"$dir/fault-ftp.log" 2>&1 &
  test_server_pids+=($!)
  wait_for_port "$port" "fault_ftp_server.py"
  export SHADOW_TEST_FAULT_FTP_URL="ftp://shadow:$password@127.0.0.1:$port"
}

stop_test_servers() {
  local pid
  for pid in "${test_server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${test_server_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  test_server_pids=()
}
