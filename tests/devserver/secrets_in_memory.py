#!/usr/bin/python3
"""After lock, neither the master password nor the data key is left anywhere
in the memory of the driver or the devserver: every readable mapping of the
running process is read through /proc/PID/mem and searched. The data key is
found from the stored record with an independent implementation
(python3-argon2, python3-cryptography) and searched for raw and as Base64.
Exits 77 (skipped) when those modules are missing or /proc/PID/mem cannot be read.

usage: secrets_in_memory.py DRIVER DEVSERVER
"""

import base64
import http.client
import json
import os
import secrets
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import urllib.parse

try:
    from argon2.low_level import Type, hash_secret_raw
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM
except ImportError as e:
    print(f"skipped: {e}")
    sys.exit(77)


def data_key(folder, password):
    con = sqlite3.connect(os.path.join(folder, "stowage.db"))
    salt, wrapped = con.execute("SELECT salt, encrypted_data_key FROM master_key").fetchone()
    con.close()
    kek = hash_secret_raw(password.encode(), base64.b64decode(salt), time_cost=2, memory_cost=19456,
                          parallelism=1, hash_len=32, type=Type.ID)
    blob = base64.b64decode(wrapped)
    wrapped_text = AESGCM(kek).decrypt(blob[:12], blob[12:], None)
    return base64.b64decode(wrapped_text), wrapped_text


def memory_of(pid):
    """Every readable mapping of the process, concatenated with separators."""
    chunks = []
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", 0) as mem:
        for line in maps:
            fields = line.split()
            if "r" not in fields[1] or (len(fields) > 5 and fields[5] in ("[vvar]", "[vsyscall]")):
                continue
            start, end = (int(x, 16) for x in fields[0].split("-"))
            try:
                mem.seek(start)
                chunks.append(mem.read(end - start))
            except (OSError, ValueError, OverflowError):
                continue
    return b"\0--\0".join(chunks)


def findings(name, pid, password, key, key_text):
    memory = memory_of(pid)
    found = []
    for what, needle in (("the password", password.encode()), ("the data key", key),
                         ("the data key as Base64", key_text)):
        count = memory.count(needle)
        if count:
            found.append(f"{name}: {what} {count} time(s) in memory after lock")
    return found


def driver_round(exe, folder, password):
    proc = subprocess.Popen([exe, "--data-dir", folder], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def call(cmd, args=None):
        proc.stdin.write(json.dumps({"cmd": cmd, "args": args or {}}, ensure_ascii=False) + "\n")
        proc.stdin.flush()
        return json.loads(proc.stdout.readline())

    assert call("setup_master_password", {"password": password}) == {"ok": None}
    assert "ok" in call("create_item", {"req": {"name": "台灯"}})
    assert call("lock") == {"ok": None}
    assert call("unlock", {"password": password}) == {"ok": None}
    assert call("lock") == {"ok": None}
    return proc


def devserver_round(exe, folder, password):
    proc = subprocess.Popen([exe, "--data-dir", folder, "--port", "0"], stdout=subprocess.PIPE, text=True)
    url = urllib.parse.urlsplit(proc.stdout.readline().strip())
    conn = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
    conn.request("GET", "/?" + url.query)
    reply = conn.getresponse()
    reply.read()
    cookie = reply.getheader("Set-Cookie").split(";")[0]

    def call(cmd, args=None):
        body = json.dumps({"cmd": cmd, "args": args or {}}, ensure_ascii=False).encode()
        conn.request("POST", "/__stowage/invoke", body=body,
                     headers={"Cookie": cookie, "Content-Type": "application/json"})
        return json.loads(conn.getresponse().read())

    assert call("setup_master_password", {"password": password}) == {"ok": None}
    assert "ok" in call("create_item", {"req": {"name": "台灯"}})
    assert call("lock") == {"ok": None}
    assert call("unlock", {"password": password}) == {"ok": None}
    assert call("lock") == {"ok": None}
    conn.close()
    return proc


def main():
    failures = []
    for name, exe, run in (("driver", sys.argv[1], driver_round), ("devserver", sys.argv[2], devserver_round)):
        folder = tempfile.mkdtemp(prefix="stowage-secrets-")
        # Long and random enough that no other byte string in memory matches it by chance.
        password = "口令-" + secrets.token_hex(16)
        proc = run(exe, folder, password)
        try:
            key, key_text = data_key(folder, password)
            try:
                failures += findings(name, proc.pid, password, key, key_text)
            except PermissionError as e:
                print(f"skipped: {e}")
                return 77
            print(f"{name}: searched for the password and the data key")
        finally:
            proc.kill()
            proc.wait()
            shutil.rmtree(folder, ignore_errors=True)
    for f in failures:
        print("FAIL -", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
