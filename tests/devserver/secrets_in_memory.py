#!/usr/bin/python3
"""After lock, neither the master password nor the data key is left anywhere
in the memory of the driver or the devserver: every readable mapping of the
running process is read through /proc/PID/mem and searched. The data key is
found from the stored record with an independent implementation
(python3-argon2, python3-cryptography) and searched for raw and as Base64.
Exits 77 (skipped) when those modules are missing or /proc/PID/mem cannot be read.

usage: secrets_in_memory.py DRIVER DEVSERVER
       secrets_in_memory.py --pid NAME PID FOLDER PASSWORD
           searches a process started elsewhere (the window), after it locked,
           for the data key of FOLDER's record; PASSWORD's copies are counted
           and printed, not failed on: in the window, WebKit's own message and
           key-event buffers hold the typed password, out of the program's reach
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


def mappings_of(pid):
    """The readable mappings of the process, as (start, end)."""
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            fields = line.split()
            if "r" not in fields[1] or (len(fields) > 5 and fields[5] in ("[vvar]", "[vsyscall]")):
                continue
            yield tuple(int(x, 16) for x in fields[0].split("-"))


PAGE = os.sysconf("SC_PAGE_SIZE")


def runs_in_memory(pid, start, end):
    """The pieces of [start, end) that hold pages, in RAM or swapped out, from
    /proc/PID/pagemap: a window's process reserves tens of gigabytes it never
    touches, which need not be read."""
    with open(f"/proc/{pid}/pagemap", "rb", 0) as pagemap:
        run_start = None
        for first in range(start // PAGE, end // PAGE, 1 << 20):
            count = min(1 << 20, end // PAGE - first)
            pagemap.seek(first * 8)
            entries = memoryview(pagemap.read(count * 8)).cast("Q")
            for i, entry in enumerate(entries):
                held = entry >> 62  # bit 63: present, bit 62: swapped
                address = (first + i) * PAGE
                if held and run_start is None:
                    run_start = address
                elif not held and run_start is not None:
                    yield run_start, address
                    run_start = None
        if run_start is not None:
            yield run_start, end


def count_in_memory(pid, needles):
    """How often each needle occurs in the memory the process holds, read a
    piece at a time."""
    piece = 64 << 20
    overlap = max(len(n) for n in needles) - 1
    counts = [0] * len(needles)
    with open(f"/proc/{pid}/mem", "rb", 0) as mem:
        for mapped_start, mapped_end in mappings_of(pid):
            for start, end in runs_in_memory(pid, mapped_start, mapped_end):
                tail = b""
                at = start
                while at < end:
                    try:
                        mem.seek(at)
                        chunk = mem.read(min(piece, end - at))
                    except (OSError, ValueError, OverflowError):
                        break
                    if not chunk:
                        break
                    data = tail + chunk
                    for i, needle in enumerate(needles):
                        # Only matches that end in the new bytes: the tail's own were counted before.
                        counts[i] += data.count(needle) - tail.count(needle)
                    tail = data[-overlap:] if overlap else b""
                    at += len(chunk)
    return counts


def findings(name, pid, password, key, key_text):
    named = (("the password", password.encode()), ("the data key", key), ("the data key as Base64", key_text))
    counts = count_in_memory(pid, [needle for _, needle in named])
    return [f"{name}: {what} {count} time(s) in memory after lock" for (what, _), count in zip(named, counts) if count]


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


def search_running(name, pid, folder, password):
    key, key_text = data_key(folder, password)
    try:
        failures = findings(name, pid, password, key, key_text)
    except PermissionError as e:
        print(f"skipped: {e}")
        return 77
    print(f"{name}: searched for the password and the data key")
    for f in [f for f in failures if "the password" in f]:
        print("noted -", f)
    failures = [f for f in failures if "the password" not in f]
    for f in failures:
        print("FAIL -", f)
    return 1 if failures else 0


def main():
    if sys.argv[1] == "--pid":
        return search_running(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5])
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
